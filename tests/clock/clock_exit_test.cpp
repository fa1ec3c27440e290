// How the two clocks end: tarvel on any key, button change or movement;
// quimbo on Esc alone; both on a display without a second page of mode 9.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pacing.h"
#include "kit/backend.h"
#include "scripted.h"

namespace {

using testing_support::RunResult;
using testing_support::run_scripted;

constexpr double frame = svc::Pacing::frame_slot;

struct ExitCase {
    const char* program;
    const char* name;
    const char* script;    // lines before the stop at 1.0
    double ends_at;        // time of the event that ends it, or < 0 when nothing does
    std::vector<std::string> keys;  // the key lines the run takes, in order
};

const ExitCase exit_cases[] = {
    {"tarvel", "a letter", "at 0.3 key a\n", 0.3, {"key \"a\""}},
    {"tarvel", "Esc", "at 0.3 key Esc\n", 0.3, {"key \"\\x1B\""}},
    {"tarvel", "a two-character key", "at 0.3 key Up\n", 0.3, {"key \"\\x00H\""}},
    {"tarvel", "one step right", "at 0.3 move 1 0\n", 0.3, {}},
    {"tarvel", "one step down", "at 0.3 move 0 1\n", 0.3, {}},
    {"tarvel", "left press", "at 0.3 press left\n", 0.3, {}},
    {"tarvel", "middle press", "at 0.3 press middle\n", 0.3, {}},
    {"tarvel", "release of a button held from the start", "at 0 press right\nat 0.3 release right\n", 0.3, {}},
    {"tarvel", "a tap: press and release at one instant", "at 0.3 press left\nat 0.3 release left\n", 0.3, {}},
    {"tarvel", "nothing happens", "", -1, {}},
    {"tarvel", "no driver: the mouse changes nothing",
     "no-mouse\nat 0.2 move 5 5\nat 0.3 press left\nat 0.4 release left\n", -1, {}},
    {"tarvel", "no driver: a key still ends it", "no-mouse\nat 0.2 move 5 5\nat 0.5 key x\n", 0.5, {"key \"x\""}},
    {"quimbo", "Esc", "at 0.3 key Esc\n", 0.3, {"key \"\\x1B\""}},
    {"quimbo", "the mouse and other keys",
     "at 0.2 move 1 0\nat 0.3 press left\nat 0.4 release left\nat 0.5 key a\nat 0.6 key Enter\nat 0.7 key Up\n"
     "at 0.8 key F1\n",
     -1, {"key \"a\"", "key \"\\x0D\"", "key \"\\x00H\"", "key \"\\x00;\""}},
    {"quimbo", "keys before Esc, one a frame", "at 0.3 type \"abc\"\nat 0.3 key Esc\n", 0.3,
     {"key \"a\"", "key \"b\"", "key \"c\"", "key \"\\x1B\""}},
};

TEST(ClockExit, EndsOnlyOnItsOwnSignals) {
    for (const ExitCase& c : exit_cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.name);
        RunResult run = run_scripted(c.program, std::string(c.script) + "at 1.0 stop\n", "clock-exit");
        ASSERT_EQ(run.status, 0) << run.error_output;
        ASSERT_FALSE(run.trace.empty());

        std::vector<std::string> keys;
        for (const auto& l : run.lines("key ")) keys.push_back(l.event);
        EXPECT_EQ(keys, c.keys);

        const auto& last = run.trace.back();
        if (c.ends_at < 0) {
            EXPECT_EQ(last.event, "stop");
            EXPECT_TRUE(run.lines("exit").empty());
            // The frames went on after the last event, one a tick at least.
            EXPECT_GT(run.lines("copy 1 0").back().time, 1.0 - svc::clock_tick - frame);
            continue;
        }
        EXPECT_EQ(last.event, "exit 0");
        // The frame during which the signal came is shown, and the end
        // follows within a frame or two (one more per key taken before it).
        double allowed = frame * double(2 + (c.keys.empty() ? 0 : c.keys.size() - 1)) + 0.002;
        EXPECT_GE(last.time, c.ends_at);
        EXPECT_LE(last.time, c.ends_at + allowed);
        std::size_t before = run.trace.size() - 2;
        while (before > 0 && run.trace[before].event.starts_with("key ")) --before;
        EXPECT_EQ(run.trace[before].event, "copy 1 0");
        // Each key is taken by a frame of its own.
        for (std::size_t i = 0; i + 1 < run.trace.size(); ++i)
            if (run.trace[i].event.starts_with("key ") && run.trace[i + 1].event.starts_with("key "))
                ADD_FAILURE() << "two keys in one frame at " << run.trace[i].time;
    }
}

TEST(ClockExit, NoSecondPageOfMode9IsAnIllegalFunctionCall) {
    for (const char* program : {"tarvel", "quimbo"}) {
        SCOPED_TRACE(program);
        RunResult run = run_scripted(program, "video-memory 64\nat 1.0 stop\n", "clock-64k");
        EXPECT_EQ(run.status, 5);
        EXPECT_NE(run.error_output.find("Illegal function call"), std::string::npos) << run.error_output;
        ASSERT_EQ(run.trace.size(), 2u) << run.trace_text;
        EXPECT_EQ(run.trace[0].event, "error \"Illegal function call\"");
        EXPECT_EQ(run.trace[1].event, "exit 5");
        EXPECT_TRUE(run.lines("print").empty());
        EXPECT_TRUE(run.lines("copy").empty());
    }
}

}  // namespace
