// Read timer and Read date follow the backend's reading of the DOS clock on
// every call, whatever it does.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/machine.h"
#include "kit/null_backend.h"
#include "services.h"

namespace {

// A backend whose clock reads whatever the test sets, as a real machine's
// does when its clock is set, changes to summer time or wakes from sleep.
class SetClockBackend final : public svc::NullBackend {
public:
    std::vector<svc::DosTime> readings;  // one a call; the last repeats
    std::size_t next = 0;
    svc::DosTime clock_origin() override { return readings.front(); }
    svc::DosTime read_clock() override {
        svc::DosTime r = readings[std::min(next, readings.size() - 1)];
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
    svc::DosTime o = b.clock_origin();
    EXPECT_EQ(b.read_clock(), o);
    b.wait_until(10.0);
    EXPECT_EQ(b.read_clock(), svc::clock_at(o, 10.0));
}

}  // namespace
