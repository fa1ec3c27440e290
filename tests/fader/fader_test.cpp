// Scripted runs of the colour faders serpak and gindle: the palette writes of
// the trace and the pictures against the colour wheel, and what ends them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/pacing.h"
#include "scripted.h"

namespace {

using testing_support::Picture;
using testing_support::RunResult;

struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr int steps_per_cycle = 384;

// The colour of step `step` (from 1): six segments of 64 steps, one component
// following the fade level (rising 0..63 or falling 63..0), the others fixed.
Colour colour_of_step(int step) {
    int i = (step - 1) % steps_per_cycle;
    int rising = i % 64, falling = 63 - i % 64;
    switch (i / 64) {
    case 0: return {63, rising, 0};   // red -> yellow
    case 1: return {falling, 63, 0};  // yellow -> green
    case 2: return {0, 63, rising};   // green -> cyan
    case 3: return {0, falling, 63};  // cyan -> blue
    case 4: return {rising, 0, 63};   // blue -> magenta
    default: return {63, 0, falling}; // magenta -> red
    }
}

const Colour red{63, 0, 0}, yellow{63, 63, 0}, green{0, 63, 0}, cyan{0, 63, 63}, blue{0, 0, 63},
    magenta{63, 0, 63}, black{0, 0, 0};

// Step k is shown in frame slot k, at k/60 s; its exit test probes the mouse
// 50 us apart from then on. during(k) lies in the frame wait before it, where
// everything that happens is seen by step k's exit test and by no other.
double shown(int step) { return step * svc::Pacing::frame_slot; }
double during(int step) { return (step - 0.5) * svc::Pacing::frame_slot; }
double after_shown(int step, int microseconds) { return shown(step) + microseconds * 1e-6; }

struct Event {
    double time;
    std::string what;  // "move 330 240", "press left", "key a"
};

std::string script_of(const std::vector<Event>& events, bool mouse = true) {
    std::string text = mouse ? "" : "no-mouse\n";
    for (const Event& e : events) {
        char at[32];
        std::snprintf(at, sizeof at, "at %.7f ", e.time);
        text += at + e.what + "\n";
    }
    return text;
}

// The palette writes of a run: register 14 each time, as colours.
std::vector<Colour> palette_writes(const RunResult& r) {
    std::vector<Colour> out;
    for (const auto& l : r.lines("palette ")) {
        int reg = -1;
        Colour c{};
        EXPECT_EQ(std::sscanf(l.event.c_str(), "palette %d %d %d %d", &reg, &c.r, &c.g, &c.b), 4) << l.event;
        EXPECT_EQ(reg, 14) << l.event;
        out.push_back(c);
    }
    return out;
}

// Every pixel of a 640x480 snap is `colour`.
void expect_whole_screen(const std::string& path, Colour colour) {
    Picture p = testing_support::read_picture(path);
    ASSERT_EQ(p.width, 640) << path;
    ASSERT_EQ(p.height, 480) << path;
    auto want = Picture::rgb63(colour.r, colour.g, colour.b);
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) != want) ++wrong;
    EXPECT_EQ(wrong, 0) << path << " should show " << colour << " everywhere";
}

// ------------------------------------------------------------ the colour sequence

// A serpak run through more than a cycle, untouched, with pictures of the
// start-up screen and of both steps of every joint colour.
class SerpakCycle : public ::testing::Test {
protected:
    RunResult run;
    const std::vector<int> snapped{0, 1, 64, 65, 128, 129, 192, 193, 256, 257, 320, 321, 384, 385};
    static constexpr double stop_time = 6.6;  // 396 steps

    // Each test runs its own copy, in its own folder, so that they can run side by side.
    void SetUp() override {
        std::vector<Event> events;
        for (int step : snapped) events.push_back({shown(step) + 0.5 * svc::Pacing::frame_slot, "snap step" + std::to_string(step) + ".png"});
        events.push_back({stop_time, "stop"});
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run = testing_support::run_scripted("serpak", script_of(events), "fader-serpak-cycle-" + test);
    }
    std::string snap(int step) const { return run.folder + "/step" + std::to_string(step) + ".png"; }
};

TEST_F(SerpakCycle, StartsOnABlackScreenWithRegister14Red) {
    ASSERT_FALSE(run.trace.empty()) << run.error_output;
    EXPECT_EQ(run.trace[0].event, "mode 12 0 0");
    auto writes = palette_writes(run);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], red);
    expect_whole_screen(snap(0), black);
}

TEST_F(SerpakCycle, EveryStepWritesTheNextColourOfTheWheelOncePerFrame) {
    auto writes = palette_writes(run);
    auto lines = run.lines("palette ");
    // The start-up write, then one write per step up to the stop.
    int steps = int(writes.size()) - 1;
    EXPECT_EQ(steps, std::lround(stop_time * 60)) << "one step per 1/60 s";
    ASSERT_GT(steps, steps_per_cycle + 1);
    for (int step = 1; step <= steps; ++step) {
        EXPECT_EQ(writes[std::size_t(step)], colour_of_step(step)) << "step " << step;
        double t = lines[std::size_t(step)].time;
        EXPECT_TRUE(t >= shown(step - 1) - 0.001 && t < shown(step)) << "step " << step << " written at " << t;
    }
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.trace.back().event, "stop");
    EXPECT_TRUE(run.lines("exit").empty());
}

TEST_F(SerpakCycle, JointColoursAreShownOnTwoConsecutiveSteps) {
    const struct {
        int last_step;  // the last step of a segment; the next step shows the same colour
        Colour colour;
    } joints[] = {{64, yellow}, {128, green}, {192, cyan}, {256, blue}, {320, magenta}, {384, red}};
    auto writes = palette_writes(run);
    ASSERT_GT(writes.size(), std::size_t(steps_per_cycle + 1));
    for (const auto& j : joints) {
        EXPECT_EQ(writes[std::size_t(j.last_step)], j.colour) << "step " << j.last_step;
        EXPECT_EQ(writes[std::size_t(j.last_step + 1)], j.colour) << "step " << j.last_step + 1;
        expect_whole_screen(snap(j.last_step), j.colour);
        expect_whole_screen(snap(j.last_step + 1), j.colour);
    }
    expect_whole_screen(snap(1), red);
}

// ------------------------------------------------------------ what ends a fader

struct EndCase {
    const char* name;
    std::vector<Event> events;
    int ends_after_step;  // 0: runs on until the stop
    double stop_at;
    const char* key_line = nullptr;  // the key taken by the poll that ends it
    bool picture = true;             // a snap of the last step can be taken before the end
    bool mouse = true;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }

// Runs `program` on the case's script and checks every step's colour, where
// the run ended, the key poll and the last picture.
void check_end(const std::string& program, const EndCase& c) {
    std::vector<Event> events = c.events;
    if (c.ends_after_step && c.picture) events.push_back({after_shown(c.ends_after_step, 100), "snap end.png"});
    events.push_back({c.stop_at, "stop"});
    RunResult r = testing_support::run_scripted(program, script_of(events, c.mouse), "fader-" + program + "-" + c.name);
    ASSERT_FALSE(r.trace.empty()) << r.error_output;
    EXPECT_EQ(r.status, 0) << r.error_output;

    auto writes = palette_writes(r);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], red) << "start-up";
    int steps = int(writes.size()) - 1;
    for (int step = 1; step <= steps; ++step) ASSERT_EQ(writes[std::size_t(step)], colour_of_step(step)) << "step " << step;

    auto keys = r.lines("key ");
    if (c.ends_after_step == 0) {
        EXPECT_EQ(r.trace.back().event, "stop") << "should run on";
        EXPECT_TRUE(r.lines("exit").empty());
        EXPECT_EQ(steps, std::lround(c.stop_at * 60)) << "one step per frame up to the stop";
        return;
    }
    EXPECT_EQ(steps, c.ends_after_step) << "should end right after this step";
    EXPECT_EQ(r.trace.back().event, "exit 0");
    if (c.key_line) {
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].event, c.key_line);
        EXPECT_EQ(r.trace[r.trace.size() - 2].event, c.key_line) << "the key poll ends it";
    } else {
        EXPECT_TRUE(keys.empty()) << "the mouse ends it before the keyboard is polled";
    }
    if (c.picture) expect_whole_screen(r.folder + "/end.png", colour_of_step(c.ends_after_step));
}

class SerpakEnd : public ::testing::TestWithParam<EndCase> {};
class GindleEnd : public ::testing::TestWithParam<EndCase> {};

struct ProgramCase {
    const char* program;
    EndCase end;
};
std::ostream& operator<<(std::ostream& out, const ProgramCase& c) { return out << c.program << " " << c.end; }

class FaderWithoutMouse : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(SerpakEnd, EndsWhereTheExitWatchFires) { check_end("serpak", GetParam()); }
TEST_P(GindleEnd, EndsWhereItsStepsWatch) { check_end("gindle", GetParam()); }
TEST_P(FaderWithoutMouse, EndsOnlyOnAKey) { check_end(GetParam().program, GetParam().end); }

const Event mouse_at_centre{0, "move 320 240"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SerpakEnd,
    ::testing::Values(
        // Segment 1 of the first cycle has no exit test: a waiting key ends it
        // only after the first step of segment 2, still yellow.
        EndCase{"key_at_start", {{0, "key a"}}, 65, 3, "key \"a\""},
        EndCase{"extended_key", {{during(100), "key F1"}}, 100, 3, "key \"\\x00;\""},
        EndCase{"moves_in_first_segment",
                {mouse_at_centre, {during(10), "move 330 240"}, {during(40), "move 330 260"}, {during(64), "move 100 100"}},
                0, 3.5},
        // The first segment makes no driver request: a press and release in
        // it are over before the first reference is taken, and forgotten,
        // whether apart, at one instant, or lasting almost all of it.
        EndCase{"click_in_first_segment",
                {mouse_at_centre, {during(10), "move 330 240"}, {during(20), "press left"}, {during(40), "move 330 260"},
                 {during(50), "release left"}, {during(64), "move 100 100"}},
                0, 3},
        EndCase{"press_and_release_in_first_segment", {{0.2, "press left"}, {0.9, "release left"}}, 0, 3},
        EndCase{"press_and_release_at_one_instant_in_first_segment", {{0.5, "press left"}, {0.5, "release left"}}, 0, 3},
        EndCase{"press_lasting_the_first_segment", {{0.05, "press left"}, {1.06, "release left"}}, 0, 3},
        // A press and release that no driver request saw while the steps
        // watch is a tap: during step 150 its exit test sees it; after that
        // test's last probe (b1, 250 us after the frame) step 151's reference
        // sees it and its exit test sees it gone.
        EndCase{"tap_during_step", {mouse_at_centre, {during(150), "press left"}, {during(150), "release left"}}, 150, 4},
        EndCase{"tap_right_after_a_step", {mouse_at_centre, {after_shown(150, 275), "press right"},
                                          {after_shown(150, 275), "release right"}}, 151, 4},
        EndCase{"untouched", {mouse_at_centre}, 0, 8},
        EndCase{"horizontal_move", {mouse_at_centre, {during(100), "move 321 240"}}, 100, 3},
        EndCase{"vertical_move", {mouse_at_centre, {during(100), "move 320 239"}}, 100, 3},
        EndCase{"button_held_across_steps", {mouse_at_centre, {during(30), "press left"}}, 0, 5},
        EndCase{"press_during_step", {mouse_at_centre, {during(150), "press left"}}, 150, 4},
        EndCase{"release_during_step", {mouse_at_centre, {during(30), "press right"}, {during(150), "release right"}}, 150, 4},
        EndCase{"middle_button", {mouse_at_centre, {during(200), "press middle"}}, 200, 5},
        EndCase{"step_385_is_a_full_step", {mouse_at_centre, {during(385), "move 400 240"}}, 385, 8},
        EndCase{"mouse_before_a_waiting_key", {{0, "key a"}, {during(65), "move 5 5"}}, 65, 3},
        // The five probes of step 100 read x1, y1, x2, y2, b1 at 50, 100,
        // 150, 200 and 250 us after its frame is shown.
        EndCase{"x_moved_after_x1", {mouse_at_centre, {after_shown(100, 75), "move 321 240"}}, 0, 3},
        EndCase{"y_moved_before_y1", {mouse_at_centre, {after_shown(100, 75), "move 320 241"}}, 100, 3},
        EndCase{"both_moved_before_x2", {mouse_at_centre, {after_shown(100, 125), "move 321 241"}}, 100, 3},
        EndCase{"x_moved_before_x2", {mouse_at_centre, {after_shown(100, 125), "move 321 240"}}, 0, 3},
        EndCase{"y_moved_before_y2", {mouse_at_centre, {after_shown(100, 125), "move 320 241"}}, 0, 3},
        EndCase{"both_moved_after_x2", {mouse_at_centre, {after_shown(100, 175), "move 321 241"}}, 0, 3},
        EndCase{"press_before_b1", {mouse_at_centre, {after_shown(100, 225), "press left"}}, 100, 3},
        EndCase{"press_after_b1", {mouse_at_centre, {after_shown(100, 275), "press left"}}, 0, 3},
        // -5 and 251 differ only in the high byte of the y word.
        EndCase{"high_byte_of_y", {{0, "move 10 -5"}, {during(90), "move 10 251"}}, 90, 3}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, GindleEnd,
    ::testing::Values(
        // Poll key ends the key step that finds the key, right after its fill.
        EndCase{"key_at_start", {{0, "key a"}}, 1, 1, "key \"a\"", false},
        // A key step's poll finds the key the moment the fill is shown and
        // ends the run there, so no snap can follow: the trace shows the step.
        EndCase{"key_during_first_step", {{during(1), "key a"}}, 1, 1, "key \"a\"", false},
        EndCase{"key_in_segment_4", {{during(200), "key b"}}, 200, 5, "key \"b\"", false},
        EndCase{"key_in_segment_6", {{during(350), "key Esc"}}, 350, 7, "key \"\\x1B\""},
        EndCase{"moves_in_segments_1_to_5",
                {mouse_at_centre, {during(10), "move 330 240"}, {during(100), "move 330 250"},
                 {during(200), "move 10 250"}, {during(300), "move 10 20"}, {during(320), "move 11 21"}},
                0, 6},
        EndCase{"button_held_through_segments_1_to_5",
                {mouse_at_centre, {during(150), "press left"}}, 0, 6},
        // Segments 1 to 5 make no driver request: a press and release in them
        // are forgotten by segment 6, also when the press came right after
        // the last request of segment 6.
        EndCase{"click_in_segments_1_to_5",
                {mouse_at_centre, {during(150), "press left"}, {during(250), "release left"}}, 0, 7},
        EndCase{"press_and_release_in_segments_1_to_5", {{1.5, "press left"}, {4.5, "release left"}}, 0, 7},
        EndCase{"press_after_segment_6_released_before_the_next", {{6.5, "press left"}, {11.0, "release left"}}, 0, 12},
        EndCase{"tap_in_segment_6", {mouse_at_centre, {during(330), "press left"}, {during(330), "release left"}}, 330, 7},
        EndCase{"move_at_first_step_of_segment_6", {mouse_at_centre, {during(321), "move 321 240"}}, 321, 7},
        EndCase{"vertical_move_in_segment_6", {mouse_at_centre, {during(360), "move 320 200"}}, 360, 7},
        EndCase{"press_in_segment_6", {mouse_at_centre, {during(330), "press left"}}, 330, 7},
        EndCase{"release_in_segment_6", {mouse_at_centre, {during(100), "press left"}, {during(340), "release left"}}, 340, 7},
        EndCase{"button_held_through_segment_6", {mouse_at_centre, {during(300), "press right"}}, 0, 6.6},
        EndCase{"second_cycle", // mouse ignored in segments 1 to 5 again, watched in 6
                {mouse_at_centre, {during(390), "move 1 1"}, {during(500), "press left"}, {during(700), "move 2 2"},
                 {during(710), "move 3 3"}},
                710, 13},
        EndCase{"untouched", {mouse_at_centre}, 0, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a driver every probe reads the same values, so only a key ends a fader.
const std::vector<Event> mouse_everywhere{{during(10), "move 100 100"}, {during(100), "press left"},
                                          {during(200), "move 200 300"}, {during(330), "release left"},
                                          {during(340), "move 5 5"},     {during(390), "press right"}};

EndCase no_mouse(const char* name, std::vector<Event> extra, int ends, double stop, const char* key) {
    std::vector<Event> events = mouse_everywhere;
    events.insert(events.end(), extra.begin(), extra.end());
    return EndCase{name, events, ends, stop, key, true, false};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaderWithoutMouse,
    ::testing::Values(ProgramCase{"serpak", no_mouse("serpak_no_key", {}, 0, 7, nullptr)},
                      ProgramCase{"serpak", no_mouse("serpak_key", {{during(350), "key x"}}, 350, 7, "key \"x\"")},
                      ProgramCase{"gindle", no_mouse("gindle_no_key", {}, 0, 7, nullptr)},
                      ProgramCase{"gindle", no_mouse("gindle_key", {{during(345), "key x"}}, 345, 7, "key \"x\"")}),
    [](const auto& info) { return std::string(info.param.end.name); });

}  // namespace
