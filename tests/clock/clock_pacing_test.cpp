// How often the clocks draw: a frame drawn again as it was shown, from the
// same timer reading, is not shown, and the clock waits for its next tick;
// so each tick's time is drawn once or twice, never lost, and shown in the
// first slot or two after the tick. Input ends such a wait at once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>

#include "core/pacing.h"
#include "kit/backend.h"
#include "scripted.h"

namespace {

using testing_support::RunResult;
using testing_support::run_scripted;

constexpr double slot = svc::Pacing::frame_slot;
constexpr double tick = svc::clock_tick;

struct PacingCase {
    const char* program;
    double shown_within;  // how long after its tick a new time is first printed, at most
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.program; }

class ClockPacing : public testing::TestWithParam<PacingCase> {};

TEST_P(ClockPacing, DrawsEachTickOnceOrTwiceAndNoTickIsLost) {
    const PacingCase& c = GetParam();
    RunResult run = run_scripted(c.program, "clock 1994-03-05 12:00:00.00\nat 3.0 stop\n",
                                 std::string("clock-pacing-") + c.program);
    ASSERT_EQ(run.status, 0) << run.error_output;
    // From the first whole second on, away from the start-up.
    const double from = 1.0, to = 3.0;
    const double ticks = (to - from) / tick;
    int frames = 0;
    for (const auto& l : run.lines("copy 1 0"))
        if (l.time >= from && l.time < to) ++frames;
    EXPECT_LE(frames, int(2 * ticks) + 2) << "more than two frames a tick: " << frames;
    EXPECT_GE(frames, int(ticks) - 1);
    // Each time line's first print: one for each tick, each within its slots.
    std::map<std::string, double> first;
    for (const auto& l : run.lines("print 21 35 "))
        if (l.time >= from && l.time < to) first.emplace(l.event, l.time);
    EXPECT_NEAR(double(first.size()), ticks, 1.5) << run.trace_text.substr(0, 4000);
    for (const auto& [line, at] : first) {
        double ticked = std::floor(at / tick + 1e-9) * tick;
        EXPECT_LE(at - ticked, c.shown_within) << line << " first printed at " << at;
    }
}

// tarvel's mouse request before its drawing puts its frame a slot later.
INSTANTIATE_TEST_SUITE_P(Clocks, ClockPacing,
                         testing::Values(PacingCase{"tarvel", 2 * slot + 0.001}, PacingCase{"quimbo", slot + 0.001}),
                         [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.program); });

// Input while a clock waits for its tick is taken when it comes, not at
// the tick. From 12:00:00.00 the ticks at 1.0436 s and 1.0985 s are shown
// in the slots at 1.05 and 1.1; the times below fall in the waits before.
TEST(ClockPacingInput, EndsTheWaitForTheTick) {
    struct Case {
        const char* program;
        const char* event;
    };
    for (const Case& c : {Case{"tarvel", "move 3 0"}, Case{"tarvel", "key a"}, Case{"quimbo", "key Esc"}}) {
        for (double at : {1.03, 1.04, 1.077}) {
            SCOPED_TRACE(std::string(c.program) + " " + c.event + " at " + std::to_string(at));
            RunResult run = run_scripted(c.program,
                                         "clock 1994-03-05 12:00:00.00\nat " + std::to_string(at) + " " + c.event +
                                             "\nat 3.0 stop\n",
                                         "clock-pacing-input");
            ASSERT_EQ(run.status, 0) << run.error_output;
            ASSERT_FALSE(run.trace.empty());
            EXPECT_EQ(run.trace.back().event, "exit 0");
            EXPECT_GE(run.trace.back().time, at - 1e-9);
            EXPECT_LE(run.trace.back().time, at + 0.001) << run.trace_text.substr(run.trace_text.size() - 300);
        }
    }
}

}  // namespace
