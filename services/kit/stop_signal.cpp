// The stop signals' handler and flag.
#include "kit/stop_signal.h"

#include <csignal>
#include <initializer_list>

#ifndef __EMSCRIPTEN__
#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#endif

namespace svc {

namespace {

volatile std::sig_atomic_t pending = 0;

#ifndef __EMSCRIPTEN__
// Posted by the handler (sem_post may be called there) and by
// wake_stop_signal_waiters(); made before the handler is installed.
sem_t arrived;
bool arrived_made = false;
#endif

extern "C" void note_stop_signal(int number) {
    if (!pending) pending = number;
#ifndef __EMSCRIPTEN__
    if (arrived_made) sem_post(&arrived);
#endif
}

}  // namespace

void catch_stop_signals() {
#ifndef __EMSCRIPTEN__
    if (!arrived_made) arrived_made = sem_init(&arrived, 0, 0) == 0;
    struct sigaction sa {};
    sa.sa_handler = note_stop_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    // A signal ignored when the program started (nohup, a background job's
    // SIGINT) stays ignored.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &sa, nullptr);
    }
#endif
}

int stop_signal() { return pending; }

int wait_for_stop_signal() {
#ifndef __EMSCRIPTEN__
    if (arrived_made)
        while (sem_wait(&arrived) != 0 && errno == EINTR) {
        }
#endif
    return pending;
}

void wake_stop_signal_waiters() {
#ifndef __EMSCRIPTEN__
    if (arrived_made) sem_post(&arrived);
#endif
}

const char* stop_signal_name(int number) {
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
#ifdef SIGUSR1
    case SIGUSR1: return "SIGUSR1";
#endif
    default: return "a signal";
    }
}

}  // namespace svc
