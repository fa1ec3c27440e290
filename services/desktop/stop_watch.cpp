// The stop watch: a thread of its own with a small stack, asleep until a
// stop signal comes.
#include "desktop/stop_watch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "kit/status.h"
#include "kit/stop_signal.h"

namespace svc::desktop {

StopWatch::StopWatch(std::string name) : name_(std::move(name)) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    // A small stack: the run's address space may be limited (ulimit -v).
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    started_ = pthread_create(&thread_, &attributes, &StopWatch::run, this) == 0;
    pthread_attr_destroy(&attributes);
}

StopWatch::~StopWatch() {
    if (!started_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    wake_stop_signal_waiters();
    pthread_join(thread_, nullptr);
}

void* StopWatch::run(void* self) {
    static_cast<StopWatch*>(self)->watch();
    return nullptr;
}

void StopWatch::watch() {
    // Asleep until the signal comes or the run ends: no wake-ups meanwhile.
    // Woken with no signal (the run's end, or no signals caught) it is done.
    int s = wait_for_stop_signal();
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_ || !s) return;
    if (wake_.wait_for(lock, std::chrono::duration<double>(grace_seconds), [this] { return done_; })) return;
    std::fprintf(stderr, "%s: %s was not answered within %g s, the run being held up; it ends now\n", name_.c_str(),
                 stop_signal_name(s), grace_seconds);
    _exit(status_of_signal(s));
}

}  // namespace svc::desktop
