// Starts a program as Explorer does, with no console and no standard
// streams, and reads the message box it shows when it ends: the box's
// title and text on standard output, the box answered with OK, then the
// program's exit status. A Windows program itself, so the box is found
// with Windows' calls.
//   no_console_start PROGRAM.EXE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

struct Found {
    DWORD process;
    HWND box = nullptr;
};

BOOL CALLBACK look_at(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t kind[64];
    if (owner == found->process && GetClassNameW(window, kind, 64) && std::wstring(kind) == L"#32770") {
        found->box = window;
        return FALSE;
    }
    return TRUE;
}

// The text of the box's static control that holds the message.
BOOL CALLBACK text_of(HWND child, LPARAM param) {
    wchar_t kind[64], text[4096];
    if (GetClassNameW(child, kind, 64) && std::wstring(kind) == L"Static" && GetWindowTextW(child, text, 4096) &&
        *text)
        *reinterpret_cast<std::string*>(param) += narrow(text);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    // Streams said to be none, as a program Explorer starts has them.
    start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION child{};
    // No handles inherited, no console: as a double-click in Explorer.
    if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &start,
                        &child)) {
        std::printf("cannot start the program: %lu\n", GetLastError());
        return 2;
    }
    Found found{child.dwProcessId};
    for (int i = 0; i < 300 && !found.box; ++i) {
        if (WaitForSingleObject(child.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(look_at, reinterpret_cast<LPARAM>(&found));
    }
    if (found.box) {
        wchar_t title[256];
        GetWindowTextW(found.box, title, 256);
        std::string text;
        EnumChildWindows(found.box, text_of, reinterpret_cast<LPARAM>(&text));
        std::printf("box: %s\n%s\n", narrow(title).c_str(), text.c_str());
        PostMessageW(found.box, WM_COMMAND, IDOK, 0);
    } else {
        std::printf("no box\n");
    }
    WaitForSingleObject(child.hProcess, 30000);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    std::printf("status %lu\n", status);
    std::fflush(stdout);
    return 0;
}
