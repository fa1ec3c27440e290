// The pointer's rules, shared by the desktop and the page: which motions are
// moves of the mouse and which presses are the program's.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/pointer.h"

namespace {

using svc::Pixel;
using svc::PointerFilter;

// One thing the window system says, at a time in milliseconds, and what
// the driver shows for it. Screen position (x, y) lies over mode pixel
// (x / 2, y / 2).
struct PointerStep {
    // The settle and focus steps only change the filter's state and have no result to compare. The
    // others ask it for an answer: tap and lift are a button going down and up like press and
    // release, but with button's extra flag set.
    enum What { settle, settle_unplaced, focus_in, focus_out, move, press, release, tap, lift } what;
    int at_ms;
    int a = 0, b = 0;  // settle, move: screen x and y; press, release, tap, lift: the button's bit
    // -1 can stand for no answer because the positions and button words expected here are never
    // negative.
    int shown = -1;    // move: the driver's new x; press, release, tap, lift: its button word; -1: nothing
};

struct PointerCase {
    const char* name;
    std::vector<PointerStep> steps;
};

// GoogleTest prints a failing parameter through this, so a report names the case instead of
// dumping its steps.
void PrintTo(const PointerCase& c, std::ostream* out) { *out << c.name; }

class PointerRules : public testing::TestWithParam<PointerCase> {};

// One filter lives through all steps of a case, so an expected value depends on what came before
// it, and reordering steps changes the meaning of a case. Times within a case must not run
// backwards.
TEST_P(PointerRules, ShowTheDriverOnlyWhatTheUserDid) {
    PointerFilter f;
    for (const PointerStep& s : GetParam().steps) {
        // The table counts in milliseconds, the filter in seconds.
        double t = s.at_ms / 1000.0;
        std::optional<int> shown;
        switch (s.what) {
        // Continue, unlike the break further down, goes straight to the next step and so skips the
        // comparison after the switch.
        case PointerStep::settle: f.settle(t, s.a, s.b); continue;
        case PointerStep::settle_unplaced: f.settle(t); continue;
        case PointerStep::focus_in: f.focus(true, t); continue;
        case PointerStep::focus_out: f.focus(false, t); continue;
        case PointerStep::move:
            // The filter gets both the screen position and the mode pixel under it. Only x is
            // compared, so a wrong y in its answer would go unnoticed here.
            if (auto p = f.motion(t, s.a, s.b, Pixel{s.a / 2, s.b / 2})) shown = p->x;
            break;
        case PointerStep::press:
        // Both kinds share one call, whose last argument is true for going down and false for
        // going up. The result is the word of all buttons held, not just this one.
        case PointerStep::release: shown = f.button(t, s.a, s.what == PointerStep::press); break;
        case PointerStep::tap:
        case PointerStep::lift: shown = f.button(t, s.a, s.what == PointerStep::tap, true); break;
        }
        // An empty answer becomes -1, so a move that should be swallowed and one that should be
        // reported go through the same check.
        EXPECT_EQ(shown.value_or(-1), s.shown) << "at " << s.at_ms << " ms";
    }
}

using P = PointerStep;

// The times bracket the filter's limits without naming them. After settling, a motion at 100 ms is
// swallowed and one at 300 ms counts, but only the first is held back: the next, at 150 ms,
// already shows 120 / 2 = 60. After gaining the focus, a press at 100 ms is swallowed and one at
// 400 ms counts. A release shares its press's fate, so one 400 ms after the focus is still dropped
// if its press was. Button words combine bits: 1, then 1 + 2 = 3, then 2 once button 1 is up, then
// 2 + 4 = 6, then 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointerRules,
    testing::Values(
        PointerCase{"first_motion_soon_after_a_change_is_no_move",
                    {{P::settle, 0, 100, 100}, {P::move, 100, 110, 100, -1}, {P::move, 150, 120, 100, 60}}},
        PointerCase{"first_motion_after_the_settling_time_is_a_move",
                    {{P::settle, 0, 100, 100}, {P::move, 300, 110, 100, 55}}},
        PointerCase{"pointer_at_where_it_stood_is_no_move",
                    {{P::settle, 0, 100, 100}, {P::move, 300, 100, 100, -1}, {P::move, 400, 102, 100, 51}}},
        PointerCase{"a_motion_within_one_mode_pixel_is_no_new_position",
                    {{P::move, 0, 10, 10, 5}, {P::move, 10, 11, 10, -1}, {P::move, 20, 12, 10, 6}}},
        PointerCase{"every_window_change_settles_again",
                    {{P::move, 0, 10, 10, 5}, {P::settle, 500, 40, 40}, {P::move, 600, 60, 40, -1},
                     {P::move, 700, 80, 40, 40}}},
        // A page learns where the pointer is only from its motions.
        PointerCase{"settling_where_the_place_is_unknown_keeps_the_last_place_seen",
                    {{P::move, 0, 10, 10, 5}, {P::settle_unplaced, 500}, {P::move, 900, 10, 10, -1},
                     {P::move, 950, 20, 10, 10}}},
        PointerCase{"settling_where_the_place_is_unknown_still_takes_the_first_motion",
                    {{P::settle_unplaced, 0}, {P::move, 100, 30, 10, -1}, {P::move, 150, 40, 10, 20}}},
        PointerCase{"the_focusing_click_is_not_the_programs",
                    {{P::focus_in, 0}, {P::press, 100, 1, 0, -1}, {P::release, 200, 1, 0, -1},
                     {P::press, 600, 1, 0, 1}, {P::release, 700, 1, 0, 0}}},
        PointerCase{"a_press_without_the_focus_is_swallowed_with_its_release",
                    {{P::press, 0, 1, 0, -1}, {P::focus_in, 100}, {P::release, 500, 1, 0, -1},
                     {P::press, 900, 1, 0, 1}}},
        PointerCase{"a_release_after_the_focus_left_still_counts",
                    {{P::focus_in, 0}, {P::press, 500, 1, 0, 1}, {P::focus_out, 600}, {P::release, 700, 1, 0, 0}}},
        PointerCase{"buttons_add_up_in_one_word",
                    {{P::focus_in, 0}, {P::press, 400, 1, 0, 1}, {P::press, 450, 2, 0, 3},
                     {P::release, 500, 1, 0, 2}, {P::press, 520, 4, 0, 6}, {P::release, 550, 2, 0, 4}}},
        PointerCase{"focus_regained_makes_the_next_click_focusing_again",
                    {{P::focus_in, 0}, {P::focus_out, 1000}, {P::focus_in, 2000}, {P::press, 2100, 1, 0, -1},
                     {P::release, 2150, 1, 0, -1}, {P::press, 2400, 1, 0, 1}}},
        PointerCase{"a_tap_just_after_the_focus_is_the_programs",
                    {{P::focus_in, 0}, {P::tap, 50, 1, 0, 1}, {P::lift, 100, 1, 0, 0}}},
        PointerCase{"a_tap_without_the_focus_is_the_programs",
                    {{P::tap, 0, 1, 0, 1}, {P::lift, 80, 1, 0, 0}, {P::focus_in, 100}, {P::tap, 150, 1, 0, 1}}}),
    [](const testing::TestParamInfo<PointerCase>& i) { return std::string(i.param.name); });

}  // namespace
