// A script file read on Windows: its size bounded, a folder refused, read
// as bytes (never the C library's text mode, which would turn its line
// ends and stop at a Ctrl+Z).
#include <windows.h>

#include <algorithm>

#include "files/windows_text.h"
#include "kit/quoting.h"
#include "scripted/script_reader.h"

namespace svc {

std::string read_script_file(const std::string& path) {
    auto refuse = [&](const std::string& why) -> ScriptError {
        return ScriptError{"cannot read the script " + trace_quoted(path) + ": " + why};
    };
    if (path.find('\0') != std::string::npos) throw refuse("the path holds a NUL byte");
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, to be refused as one.
    HANDLE h = CreateFileW(windows_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw refuse(windows_reason(GetLastError()));
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    const std::string too_long = "longer than " + std::to_string(script_size_limit >> 20) + " MiB";
    bool disk = GetFileType(h) == FILE_TYPE_DISK;
    if (disk) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            throw refuse("it is a folder");
        LARGE_INTEGER size;
        if (GetFileSizeEx(h, &size) && std::uint64_t(size.QuadPart) > script_size_limit) throw refuse(too_long);
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
            DWORD error = GetLastError();
            // A pipe whose writer is done reads as its end.
            if (error == ERROR_BROKEN_PIPE) break;
            throw refuse(windows_reason(error));
        }
        if (n == 0) break;
        if (text.size() + n > script_size_limit) throw refuse(too_long);
        text.append(chunk, n);
    }
    if (text.empty() && !disk) throw refuse("a pipe that gave no script (its writer wrote nothing)");
    return text;
}

}  // namespace svc
