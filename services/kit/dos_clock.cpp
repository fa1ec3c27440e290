// The DOS clock's arithmetic: its ticks added to a date and time of day,
// and the system's local time read for backends on a real machine.
#include "kit/backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

namespace svc {

DosTime clock_at(const DosTime& origin, double seconds) {
    using namespace std::chrono;
    long long ticks = (long long)std::floor(std::max(0.0, seconds) / clock_tick + 1e-9);
    long long h = origin.hundredths + ticks * 6553600 / 1193180;
    sys_days date = sys_days{year_month_day{year{origin.year}, month{unsigned(origin.month)}, day{unsigned(origin.day)}}} +
                    days{h / 8640000};
    year_month_day d{date};
    // Past 2099 the date stays at its last day, as on a real machine's.
    return dos_date_in_range({int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())), long(h % 8640000)});
}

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

DosTime dos_date_in_range(const DosTime& date) {
    DosTime d = date;
    if (d.year < dos_first_year) d = {dos_first_year, 1, 1, date.hundredths};
    if (d.year > dos_last_year) d = {dos_last_year, 12, 31, date.hundredths};
    return d;
}

DosTime dos_clock_at(const DosTime& local) {
    DosTime d = dos_date_in_range(local);
    return clock_of_day(d.year, d.month, d.day, double(d.hundredths) / 100);
}

DosTime clock_of_day(int year, int month, int day, double seconds_since_midnight) {
    long long ticks = (long long)std::floor(std::max(0.0, seconds_since_midnight) / clock_tick + 1e-9);
    long long h = std::min<long long>(ticks * 6553600 / 1193180, 8639999);
    return {year, month, day, long(h)};
}

double dos_clock_moves_in(double seconds_since_midnight) {
    constexpr long day = 8640000;  // hundredths
    double s = std::clamp(seconds_since_midnight, 0.0, 86400.0);
    // The clock shows the hundredth the local time is in, taken down to its
    // tick; it moves on at the first later hundredth it shows otherwise, or
    // at midnight, where the date moves on.
    auto shown = [](long hundredth) { return clock_of_day(2000, 1, 1, double(hundredth) / 100).hundredths; };
    long now = std::min(long(s * 100), day);
    long next = now + 1;
    while (next < day && shown(next) == shown(now)) ++next;
    return std::max(0.0, double(next) / 100 - s);
}

}  // namespace svc
