// Windows' process set-up for a run. The programs are Windows programs (no
// console of their own, so none flashes up when one is started from
// Explorer): a program started from a console (cmd, PowerShell) writes its
// messages into that console; one started with its streams redirected
// writes into them; one started with neither (from Explorer, a shortcut)
// keeps its messages and shows them in a message box when it ends. The
// stop signals are the console's Ctrl+C and its closing (stop_signal.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/stop_signal.h"
#include "platforms/platform.h"

namespace svc {

namespace {

bool usable(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

// Where the messages of a run with no console wait for its end.
std::wstring kept_messages;

std::wstring program_name() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n < MAX_PATH ? n : 0);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    if (std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
    return name.empty() ? L"sestica" : name;
}

// At the end of a run that had no console: its messages, if any, in a box.
void show_kept_messages() {
    std::fclose(stderr);
    HANDLE h = CreateFileW(kept_messages.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string text(64 * 1024, '\0');
    DWORD n = 0;
    if (!ReadFile(h, text.data(), DWORD(text.size()), &n, nullptr)) n = 0;
    CloseHandle(h);
    text.resize(n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    int w = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring shown(std::size_t(w > 0 ? w : 0), L'\0');
    if (w > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), shown.data(), w);
    MessageBoxW(nullptr, shown.c_str(), program_name().c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// The C library gives a program started with no streams a stdout and a
// stderr with nothing under them, which freopen refuses: a stream opened on
// `path` takes the place of `stream` (and is not used again itself).
bool take_stream(FILE* stream, const wchar_t* path) {
    FILE* opened = _wfopen(path, L"w");
    if (!opened) return false;
    *stream = *opened;
    return true;
}

}  // namespace

void prepare_process() {
    // A drive with no disk or a file that cannot be opened is an error for
    // the run to report, never a box of the system's asking to retry.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    bool has_out = usable(GetStdHandle(STD_OUTPUT_HANDLE));
    bool has_err = usable(GetStdHandle(STD_ERROR_HANDLE));
    if (!has_out || !has_err) {
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            // The console of the shell that started the program.
            if (!has_out) take_stream(stdout, L"CONOUT$");
            if (!has_err) take_stream(stderr, L"CONOUT$");
        } else if (!has_err) {
            wchar_t folder[MAX_PATH], name[MAX_PATH];
            if (GetTempPathW(MAX_PATH, folder) && GetTempFileNameW(folder, L"ses", 0, name)) {
                if (take_stream(stderr, name)) {
                    kept_messages = name;
                    std::atexit(show_kept_messages);
                } else {
                    DeleteFileW(name);
                }
            }
        }
    }
    // Ctrl+C, Ctrl+Break and the console's closing end the run at its next
    // wait, keeping what it wrote, with the statuses POSIX systems give.
    catch_stop_signals();
}

}  // namespace svc
