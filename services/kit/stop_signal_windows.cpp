// The stop signals on Windows: the console's control events. Ctrl+C and
// Ctrl+Break are the interrupt (SIGINT's number, so the status is 130 as
// on Linux); the console closed, the user logging off and the system
// shutting down are the hang-up (SIGHUP's number, 129). The events come on
// a thread of the system's own, which notes the first and wakes the
// waiters; for the close, log-off and shut-down it then holds that thread,
// since the system ends the process as soon as the handler returns: the
// run ends first, with what it wrote kept, or the system ends it after its
// own few seconds.
#include <windows.h>

#include <atomic>

#include "kit/stop_signal.h"

namespace svc {

namespace {

// The numbers the statuses and messages use, as on POSIX systems.
constexpr int interrupt = 2;
constexpr int hang_up = 1;

std::atomic<int> pending{0};
// Posted by the handler and by wake_stop_signal_waiters().
HANDLE arrived = nullptr;

BOOL WINAPI note_console_event(DWORD event) {
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: number = interrupt; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: number = hang_up; break;
    default: return FALSE;
    }
    int none = 0;
    // A second interrupt ends a run that no longer waits: the system's own
    // handler (the process ends) takes it.
    if (!pending.compare_exchange_strong(none, number)) return number == interrupt ? FALSE : TRUE;
    if (arrived) ReleaseSemaphore(arrived, 1, nullptr);
    if (number == hang_up) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_stop_signals() {
    if (!arrived) arrived = CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
    // A process started with Ctrl+C turned off (a detached job) is not
    // given it; the close still comes.
    SetConsoleCtrlHandler(note_console_event, TRUE);
}

int stop_signal() { return pending.load(); }

int wait_for_stop_signal() {
    if (arrived) WaitForSingleObject(arrived, INFINITE);
    return pending.load();
}

void wake_stop_signal_waiters() {
    if (arrived) ReleaseSemaphore(arrived, 1, nullptr);
}

const char* stop_signal_name(int number) {
    switch (number) {
    case interrupt: return "Ctrl+C";
    case hang_up: return "the console's closing";
    default: return "a signal";
    }
}

}  // namespace svc
