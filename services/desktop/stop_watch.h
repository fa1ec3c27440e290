// The desktop's last answer to a stop signal (SIGINT, SIGTERM, SIGHUP,
// SIGUSR1). A run ends at its next wait after one, but a run held up
// outside its waits, in a call to a window system that does not answer,
// would never come there, and a first signal would be lost on it. The
// watch gives the run a moment after the signal, then ends the process
// itself with the signal's status; what the run wrote is kept as a kill
// keeps it, each file going to disk as it is written.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace svc::desktop {

class StopWatch {
public:
    // How long a run has to end on its own after a stop signal.
    static constexpr double grace_seconds = 1.0;

    // Starts watching for the run of program `name`; the desktop backend
    // makes one before anything else.
    explicit StopWatch(std::string name);
    // Stops watching: the run ends on its own (the backend's end).
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

private:
    static void* run(void* self);
    void watch();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool started_ = false;
    pthread_t thread_{};
};

}  // namespace svc::desktop
