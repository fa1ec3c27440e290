// The DOS clock's arithmetic: the origin moved on by whole ticks, the date
// with it at each midnight, and a time of day taken down to its tick.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kit/backend.h"

namespace {

struct ClockCase {
    const char* name;
    svc::DosTime origin;
    double seconds;
    svc::DosTime expected;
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

// When the clock read from the local time moves on: nothing moves before
// the time it gives, and the reading there is another.
TEST(DosClockMovesIn, NamesTheFirstMomentTheReadingChanges) {
    // What the clock shows at a local time of day: its hundredth, taken
    // down to its tick.
    auto reading = [](double s) { return svc::clock_of_day(2026, 3, 29, std::floor(s * 100 + 1e-9) / 100).hundredths; };
    std::vector<double> times = {0, 0.005, 0.05, 0.054, 0.055, 0.0549, ticks18 - 1e-4, ticks18, 3 * 3600 + 7.0,
                                 43200.123456, 86399.93, 86399.95, 86399.99, 86399.999};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(0, 86400);
    for (int i = 0; i < 2000; ++i) times.push_back(any(random));
    for (double s : times) {
        SCOPED_TRACE(s);
        double d = svc::dos_clock_moves_in(s);
        ASSERT_GT(d, 0);
        ASSERT_LE(d, svc::clock_tick + 0.0101);
        EXPECT_EQ(reading(s + d - 1e-6), reading(s));
        // At midnight the date moves on; before it the time of day does.
        if (s + d < 86400 - 1e-9) EXPECT_NE(reading(s + d + 1e-9), reading(s));
        else EXPECT_NEAR(s + d, 86400, 1e-6);
    }
}

TEST(DosClockMovesIn, AgreesWithTheLocalTimeItIsGiven) {
    // The system's seconds and its clock read at one moment: the clock
    // moves on no sooner than they say, and within a tick and a hundredth.
    double s = svc::local_seconds_now();
    svc::DosTime local = svc::local_time_now();
    double apart = double(local.hundredths) / 100 - s;
    if (std::abs(apart) > 1) GTEST_SKIP() << "midnight or a clock change came between the readings";
    EXPECT_NEAR(apart, 0, 0.011);
    double d = svc::dos_clock_moves_in(s);
    EXPECT_GT(d, 0);
    EXPECT_LE(d, svc::clock_tick + 0.0101);
}

}  // namespace

namespace {

// The local time follows a change of the time zone within a second of the
// wall clock (the zone is not looked up again at every reading).
TEST(LocalTimeNow, FollowsAChangeOfTheTimeZone) {
    const char* kept = std::getenv("TZ");
    std::string before = kept ? kept : "";
    setenv("TZ", "UTC0", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    svc::DosTime utc = svc::local_time_now();
    setenv("TZ", "<+09>-9", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    svc::DosTime east = svc::local_time_now();
    if (kept) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    long apart = ((east.hundredths - utc.hundredths) % 8640000 + 8640000) % 8640000;
    EXPECT_NEAR(double(apart), 9 * 360000.0 + 110, 60) << utc.hundredths << " then " << east.hundredths;
}

}  // namespace
