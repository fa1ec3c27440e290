// The soak's shortened form: tarvel across midnight and over some virtual
// minutes with a flat peak resident size, and a mondel hold that spans
// midnight and still ends. tools/soak runs the long form (24 virtual hours).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scripted.h"
#include "soak_run.h"

namespace {

std::string folder(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sestica-soak-" + name;
}

double time_of(const std::string& trace_line) { return std::stod(trace_line.substr(0, trace_line.find(' '))); }

}  // namespace

TEST(TarvelSoak, ShowsMidnightAndTheNewDate) {
    soak::Result r = soak::run(testing_support::program_path("tarvel"),
                               "clock 2026-12-21 23:59:57.00\nat 6 stop\n", folder("tarvel-midnight"),
                               {"print 21 35 \"23:59:59:", "print 21 35 \"00:00:00:", "print 22 33 \"21. prosinac 2026.\"",
                                "print 22 33 \"22. prosinac 2026.\"", "print 21 35 \"00:00:02:"});
    EXPECT_EQ(r.status, 0);
    for (const std::string& line : r.found) ASSERT_FALSE(line.empty()) << "a wanted trace line is missing";
    // Before midnight, then midnight with the next day's date, then on.
    EXPECT_LT(time_of(r.found[0]), time_of(r.found[1]));
    EXPECT_LT(time_of(r.found[2]), time_of(r.found[3]));
    EXPECT_LE(time_of(r.found[1]), time_of(r.found[3]));
    EXPECT_LT(time_of(r.found[1]), time_of(r.found[4]));
    EXPECT_NEAR(time_of(r.found[1]), 3.0, 0.1);
    // While it ran, nothing was mapped both writable and executable.
    EXPECT_GT(r.maps_read, 0);
    for (const std::string& m : r.writable_executable) ADD_FAILURE() << "writable and executable: " << m;
}

TEST(TarvelSoak, PeakResidentSizeStaysFlat) {
#ifdef SESTICA_SANITIZED
    GTEST_SKIP() << "the sanitizers' quarantine grows the resident size by design";
#endif
    const std::string program = testing_support::program_path("tarvel");
    soak::Result short_run = soak::run(program, "clock 2026-12-21 23:58:00\nat 20 stop\n", folder("tarvel-20"), {});
    soak::Result long_run = soak::run(program, "clock 2026-12-21 23:58:00\nat 240 stop\n", folder("tarvel-240"),
                                      {"print 21 35 \"00:00:00:"});
    ASSERT_EQ(short_run.status, 0);
    ASSERT_EQ(long_run.status, 0);
    ASSERT_FALSE(long_run.found[0].empty());
    // About 14 trace lines a frame, one or two frames a tick of the clock.
    EXPECT_GT(long_run.trace_lines, 10 * short_run.trace_lines);
    EXPECT_GT(short_run.peak_rss_kib, 0);
    EXPECT_LE(long_run.peak_rss_kib - short_run.peak_rss_kib, 1024)
        << "peak RSS " << short_run.peak_rss_kib << " KiB after 20 s, " << long_run.peak_rss_kib << " KiB after 240 s";
}

// Fifteen keys answer the prompts; a note key just before midnight starts
// a hold of 0.1 s that ends after it. The hold must end, so the Esc typed
// later ends the program at once, long before the run's time limit.
TEST(MondelSoak, HoldAcrossMidnightEnds) {
    for (const char* at : {"0.85", "0.9", "0.93", "0.96", "0.99"}) {
        SCOPED_TRACE(at);
        std::string script = std::string("clock 2026-12-21 23:59:59.00\nat 0.1 type \"abcdefghijklmno\"\nat ") + at +
                             " key a\nat 2 key Esc\n";
        testing_support::RunResult r =
            testing_support::run_scripted("mondel", script, std::string("soak-mondel-") + at);
        EXPECT_EQ(r.status, 0) << r.error_output;
        auto exits = r.lines("exit");
        ASSERT_EQ(exits.size(), 1u) << r.trace_text;
        EXPECT_LT(exits[0].time, 2.5) << r.trace_text;
        // The note was played before the Esc was taken.
        auto tones = r.lines("tone");
        ASSERT_FALSE(tones.empty()) << r.trace_text;
        EXPECT_LT(tones[0].time, 1.1);
    }
}
