// Reading a file from outside on Windows: opened, then looked at, read as
// bytes only when it is a file on a disk (a pipe, a console or a device is
// left unread, as on POSIX).
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "desktop/outside_file.h"
#include "files/windows_text.h"
#include "kit/quoting.h"

namespace svc::desktop {

std::string read_outside_file(const std::string& name, const std::string& path, std::size_t limit) {
    // Opening never waits on Windows (a pipe's server answers at once or not
    // at all); only reading could, and only a disk's file is read.
    HANDLE h = CreateFileW(windows_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!regular) {
        CloseHandle(h);
        std::fprintf(stderr, "%s: %s is not a regular file; left unread\n", name.c_str(), trace_quoted(path).c_str());
        return {};
    }
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (text.size() < limit &&
           ReadFile(h, buffer, DWORD(std::min(sizeof buffer, limit - text.size())), &n, nullptr) && n > 0)
        text.append(buffer, n);
    CloseHandle(h);
    return text;
}

}  // namespace svc::desktop
