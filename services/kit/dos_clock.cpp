// The DOS clock's arithmetic: its ticks added to a date and time of day,
// and the system's local time read for backends on a real machine.
#include "kit/backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

namespace svc {

ClockOrigin clock_at(const ClockOrigin& origin, double seconds) {
    using namespace std::chrono;
    long long ticks = (long long)std::floor(std::max(0.0, seconds) / clock_tick + 1e-9);
    long long h = origin.hundredths + ticks * 6553600 / 1193180;
    sys_days date = sys_days{year_month_day{year{origin.year}, month{unsigned(origin.month)}, day{unsigned(origin.day)}}} +
                    days{h / 8640000};
    year_month_day d{date};
    return {int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())), long(h % 8640000)};
}

ClockOrigin local_time_now() {
    auto wall = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(wall);
    // The time zone is looked up again (TZ, or the system's zone file) once
    // a second of the wall clock, not at every reading: a clock reads the
    // time several times a frame.
    static std::atomic<std::time_t> zone_read{0};
    if (zone_read.exchange(t) != t) tzset();
    std::tm local{};
    localtime_r(&t, &local);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    long second = std::min(local.tm_sec, 59);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            ((long(local.tm_hour) * 60 + local.tm_min) * 60 + second) * 100 + long(ms / 10)};
}

ClockOrigin dos_date_in_range(const ClockOrigin& date) {
    ClockOrigin d = date;
    if (d.year < dos_first_year) d = {dos_first_year, 1, 1, date.hundredths};
    if (d.year > dos_last_year) d = {dos_last_year, 12, 31, date.hundredths};
    return d;
}

ClockOrigin dos_clock_at(const ClockOrigin& local) {
    ClockOrigin d = dos_date_in_range(local);
    return clock_of_day(d.year, d.month, d.day, double(d.hundredths) / 100);
}

ClockOrigin clock_of_day(int year, int month, int day, double seconds_since_midnight) {
    long long ticks = (long long)std::floor(std::max(0.0, seconds_since_midnight) / clock_tick + 1e-9);
    long long h = std::min<long long>(ticks * 6553600 / 1193180, 8639999);
    return {year, month, day, long(h)};
}

}  // namespace svc
