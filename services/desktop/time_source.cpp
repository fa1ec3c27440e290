// The system's clocks as a time source.
#include "time_source.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace svc::desktop {

namespace {

class SystemTime final : public TimeSource {
public:
    double monotonic() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    ClockOrigin local_time() override {
        auto wall = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(wall);
        std::tm local{};
        localtime_r(&t, &local);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
        ClockOrigin o;
        o.year = local.tm_year + 1900;
        o.month = local.tm_mon + 1;
        o.day = local.tm_mday;
        // A leap second shows as the minute's last.
        o.hundredths =
            ((long(local.tm_hour) * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 + long(ms / 10);
        return o;
    }
};

}  // namespace

std::unique_ptr<TimeSource> system_time() { return std::make_unique<SystemTime>(); }

ClockOrigin dos_clock(TimeSource& time) {
    ClockOrigin local = time.local_time();
    return clock_of_day(local.year, local.month, local.day, double(local.hundredths) / 100);
}

}  // namespace svc::desktop
