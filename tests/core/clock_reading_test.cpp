// The DOS clock a backend gives: the origin moved on by whole ticks, a time
// of day taken down to its tick, and Read timer and Read date following the
// backend's reading on every call, whatever it does.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/machine.h"
#include "kit/null_backend.h"
#include "services.h"

namespace {

struct ClockCase {
    const char* name;
    svc::ClockOrigin origin;
    double seconds;
    svc::ClockOrigin expected;
};

std::ostream& operator<<(std::ostream& out, const ClockCase& c) { return out << c.name; }

class ClockAt : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockAt, MovesTheOriginOnByWholeTicks) {
    const ClockCase& c = GetParam();
    EXPECT_EQ(svc::clock_at(c.origin, c.seconds), c.expected);
}

constexpr long day = 8640000;
// 18 ticks are 0.98866 s: 98 hundredths.
const double ticks18 = 18 * svc::clock_tick;

INSTANTIATE_TEST_SUITE_P(Clock, ClockAt,
    testing::Values(ClockCase{"at_start", {1994, 3, 5, 4529655}, 0, {1994, 3, 5, 4529655}},
                    ClockCase{"a_tick_short_of_18", {1994, 3, 5, 0}, ticks18 - 1e-6, {1994, 3, 5, 93}},
                    ClockCase{"eighteen_ticks", {1994, 3, 5, 0}, ticks18, {1994, 3, 5, 98}},
                    ClockCase{"over_midnight", {1999, 12, 31, day - 5}, 1.0, {2000, 1, 1, 93}},
                    ClockCase{"leap_day", {2024, 2, 28, day - 1}, 0.06, {2024, 2, 29, 4}},
                    ClockCase{"no_leap_day", {2023, 2, 28, day - 1}, 0.06, {2023, 3, 1, 4}},
                    ClockCase{"three_days", {2026, 12, 30, 0}, 3 * 86400.0 + 10, {2027, 1, 2, 999}}),
    [](const testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(ClockOfDay, TakesTheTimeDownToItsTickAndNeverReachesMidnight) {
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, 0).hundredths, 0);
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, ticks18).hundredths, 98);
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, ticks18 - 0.001).hundredths, 93);
    // 03:00:07 is tick 196757, which the clock shows as 03:00:06.97.
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, 3 * 3600 + 7.0).hundredths, 1080697);
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, 86399.9).hundredths, 8639988);
    // The last ticks of a day would count past 23:59:59.99: the clock stays there.
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, 86399.999).hundredths, day - 1);
    EXPECT_EQ(svc::clock_of_day(2026, 3, 29, 86400.5).hundredths, day - 1);
}

// A backend whose clock reads whatever the test sets, as a real machine's
// does when its clock is set, changes to summer time or wakes from sleep.
class SetClockBackend final : public svc::NullBackend {
public:
    std::vector<svc::ClockOrigin> readings;  // one a call; the last repeats
    std::size_t next = 0;
    svc::ClockOrigin clock_origin() override { return readings.front(); }
    svc::ClockOrigin read_clock() override {
        svc::ClockOrigin r = readings[std::min(next, readings.size() - 1)];
        ++next;
        return r;
    }
};

std::vector<float> timer_readings;
std::vector<std::string> date_readings;

void read_four_times() {
    for (int i = 0; i < 4; ++i) {
        timer_readings.push_back(svc::read_timer());
        date_readings.push_back(svc::read_date());
    }
}

TEST(ReadClock, TimerAndDateFollowTheBackendsReadingOnEveryCall) {
    SetClockBackend b;
    // The timer and the date each read the clock once a call.
    b.readings = {{2026, 3, 29, 719900},  {2026, 3, 29, 719900},   // 01:59:59
                  {2026, 3, 29, 1080000}, {2026, 3, 29, 1080000},  // summer time: 03:00:00
                  {2026, 3, 29, 360000},  {2026, 3, 29, 360000},   // the clock set back to 01:00
                  {2026, 3, 30, 0},       {2026, 3, 30, 0}};       // after a night's sleep
    timer_readings.clear();
    date_readings.clear();
    ASSERT_EQ(svc::run_on(b, "test", read_four_times), 0);
    EXPECT_EQ(timer_readings, (std::vector<float>{7199.0f, 10800.0f, 3600.0f, 0.0f}));
    EXPECT_EQ(date_readings,
              (std::vector<std::string>{"03-29-2026", "03-29-2026", "03-29-2026", "03-30-2026"}));
}

TEST(ReadClock, ABackendOnVirtualTimeReadsItsOriginMovedOn) {
    svc::NullBackend b;
    svc::ClockOrigin o = b.clock_origin();
    EXPECT_EQ(b.read_clock(), o);
    b.wait_until(10.0);
    EXPECT_EQ(b.read_clock(), svc::clock_at(o, 10.0));
}

}  // namespace
