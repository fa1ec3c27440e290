// The desktop backend's own device-free part: its DOS clock, read through
// the time source seam.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "desktop/time_source.h"

// The desktop's DOS clock follows the system's local time on every reading.
namespace clock_seam {

// A clock the test sets: the local time jumps as the system's does.
class SetTime final : public svc::desktop::TimeSource {
public:
    double mono = 0;
    svc::DosTime local{2026, 3, 29, 0};
    double monotonic() override { return mono; }
    svc::DosTime local_time() override { return local; }
};

struct Jump {
    const char* name;
    double mono_before, mono_after;  // the monotonic clock across the jump
    svc::DosTime local_before, local_after;
    svc::DosTime shown_after;    // what the DOS clock reads after it
};

std::ostream& operator<<(std::ostream& out, const Jump& j) { return out << j.name; }

class DesktopClock : public testing::TestWithParam<Jump> {};

TEST_P(DesktopClock, ReadsTheSystemsLocalTimeAfterAJump) {
    const Jump& j = GetParam();
    SetTime t;
    t.mono = j.mono_before;
    t.local = j.local_before;
    svc::DosTime before = svc::desktop::dos_clock(t);
    EXPECT_EQ(before, svc::clock_of_day(j.local_before.year, j.local_before.month, j.local_before.day,
                                        double(j.local_before.hundredths) / 100));
    t.mono = j.mono_after;
    t.local = j.local_after;
    EXPECT_EQ(svc::desktop::dos_clock(t), j.shown_after);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, DesktopClock,
    testing::Values(
        // 02:00 CET becomes 03:00 CEST a second later: 03:00:01 shows as 03:00:00.98.
        Jump{"summer_time", 0, 1, {2026, 3, 29, 719999}, {2026, 3, 29, 1080100}, {2026, 3, 29, 1080098}},
        // 03:00 CEST back to 02:00 CET.
        Jump{"winter_time", 0, 1, {2026, 10, 25, 1079999}, {2026, 10, 25, 720100}, {2026, 10, 25, 720095}},
        // The clock set back by an hour.
        Jump{"set_back", 5, 6, {2026, 6, 1, 4320000}, {2026, 6, 1, 3960000}, {2026, 6, 1, 3959996}},
        // Midnight, the date moving on with it.
        Jump{"midnight", 10, 10.2, {2026, 12, 31, 8639990}, {2027, 1, 1, 10}, {2027, 1, 1, 5}},
        // A night's suspend: the monotonic clock stood still, the local one did not.
        Jump{"suspend", 100, 100.01, {2026, 12, 22, 8280000}, {2026, 12, 23, 2880000}, {2026, 12, 23, 2879996}}),
    [](const testing::TestParamInfo<Jump>& info) { return std::string(info.param.name); });

}  // namespace clock_seam
