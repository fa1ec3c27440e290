// The stop watch: a thread of its own with a small stack, looking at the
// stop signal's flag a few times a second.
#include "desktop/stop_watch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "kit/status.h"
#include "kit/stop_signal.h"

namespace svc::desktop {

namespace {

// How often the watch looks at the flag: the signal's grace is what counts.
constexpr auto look_every = std::chrono::milliseconds(100);

}  // namespace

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
    pthread_join(thread_, nullptr);
}

void* StopWatch::run(void* self) {
    static_cast<StopWatch*>(self)->watch();
    return nullptr;
}

void StopWatch::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto done = [this] { return done_; };
    while (!wake_.wait_for(lock, look_every, done)) {
        int s = stop_signal();
        if (!s) continue;
        if (wake_.wait_for(lock, std::chrono::duration<double>(grace_seconds), done)) return;
        std::fprintf(stderr, "%s: %s was not answered within %g s, the run being held up; it ends now\n",
                     name_.c_str(), stop_signal_name(s), grace_seconds);
        _exit(status_of_signal(s));
    }
}

}  // namespace svc::desktop
