// The system's local time on a POSIX system: the wall clock broken down in
// the time zone TZ or the system's zone file names.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

#include "kit/backend.h"

namespace svc {

namespace {

// The system's local time now: the broken-down time of its whole second and
// the part of that second gone.
struct LocalNow {
    std::tm local{};
    double part = 0;
};

LocalNow read_local_now() {
    using namespace std::chrono;
    auto wall = system_clock::now();
    auto whole = floor<seconds>(wall);
    std::time_t t = system_clock::to_time_t(whole);
    // The time zone is looked up again (TZ, or the system's zone file) once
    // a second of the wall clock, not at every reading: a clock reads the
    // time several times a frame.
    static std::atomic<std::time_t> zone_read{0};
    if (zone_read.exchange(t) != t) tzset();
    LocalNow now;
    localtime_r(&t, &now.local);
    now.part = std::clamp(duration<double>(wall - whole).count(), 0.0, 0.999999);
    return now;
}

// Seconds since midnight of a whole second (a leap second as the minute's last).
long second_of_day(const std::tm& local) {
    return (long(local.tm_hour) * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
}

}  // namespace

DosTime local_time_now() {
    LocalNow now = read_local_now();
    return {now.local.tm_year + 1900, now.local.tm_mon + 1, now.local.tm_mday,
            second_of_day(now.local) * 100 + long(now.part * 100)};
}

double local_seconds_now() {
    LocalNow now = read_local_now();
    return double(second_of_day(now.local)) + now.part;
}

}  // namespace svc
