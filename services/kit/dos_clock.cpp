// The DOS clock's arithmetic: its ticks added to a date and time of day.
// The system's local time, read for backends on a real machine, is each
// system's own file (local_time.cpp, local_time_windows.cpp).
#include "kit/backend.h"

#include <algorithm>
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
