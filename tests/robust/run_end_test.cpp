// How a scripted run ends when it is asked to or when its script runs out:
// a stop signal ends it at once wherever it is (a read that waits for a
// FIFO's writer, a write into a pipe nobody reads, a long run of one
// moment's events), the speaker stops at the run's end however it ends,
// the clock holds its years, and an input at time 0 is seen by the first
// look at the world.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "file_text.h"
#include "scripted.h"
#include "wav_read.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::RunSetup;

fs::path fresh_folder(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path p = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("sestica-run-end-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A shell command started in `folder`, left running in the background.
void in_background(const fs::path& folder, const std::string& command) {
    std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(line.c_str()), 0);
}

std::string repeated(const std::string& line, int times) {
    std::string out;
    out.reserve(line.size() * std::size_t(times));
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

// ---------------------------------------------------------------- stop signals

struct StopCase {
    const char* name;
    const char* program;
    std::string script;                            // run.script's text
    std::function<void(const fs::path&)> plant;    // what is put in place first
    std::string script_path = "run.script";
    std::string trace_path = "trace.txt";
    std::string message;                           // all of standard error
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public testing::TestWithParam<StopCase> {};

// SIGTERM half a second in: the run ends within a second of it with the
// shell's 143, says so once, and leaves no temporary file.
TEST_P(StopSignal, EndsTheRunAtOnceWhereverItIs) {
    const StopCase& c = GetParam();
    fs::path folder = fresh_folder(c.name);
    put(folder / "run.script", c.script);
    if (c.plant) c.plant(folder);
    RunSetup setup;
    setup.script_path = c.script_path;
    setup.trace_path = c.trace_path;
    setup.signal = SIGTERM;
    setup.signal_after = 0.5;
    setup.time_limit = 20;
    auto start = std::chrono::steady_clock::now();
    RunResult r = run_in_folder(c.program, folder.string(), setup);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.error_output;
    EXPECT_EQ(r.error_output, c.message);
    EXPECT_LT(took, 1.5) << "the run went on after the signal";
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".sestica-", 0), std::string::npos)
            << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopSignal,
    testing::Values(
        // The script is a FIFO whose writer holds it open and writes nothing.
        StopCase{"a_fifo_script_whose_writer_is_silent", "tarvel", "",
                 [](const fs::path& f) {
                     ASSERT_EQ(mkfifo((f / "s.fifo").c_str(), 0644), 0);
                     in_background(f, "sleep 6 > s.fifo");
                 },
                 "s.fifo", "trace.txt", "tarvel: reading the script \"s.fifo\" was ended by SIGTERM\n"},
        // The trace is a FIFO whose reader never reads: the run fills it
        // and its write waits.
        StopCase{"a_trace_into_a_pipe_nobody_reads", "lufrin",
                 "at 0 type \"" + std::string(100000, 'a') + "\"\nat 100 key Esc\n",
                 [](const fs::path& f) {
                     ASSERT_EQ(mkfifo((f / "t.fifo").c_str(), 0644), 0);
                     in_background(f, "exec 3< t.fifo; sleep 8");
                     std::this_thread::sleep_for(std::chrono::milliseconds(300));
                 },
                 "run.script", "t.fifo", "scripted run: ended by SIGTERM\n"},
        // 200,000 snaps at one moment, a few milliseconds each.
        StopCase{"a_long_run_of_one_moments_events", "tarvel", repeated("at 0 snap a.png\n", 200000), nullptr,
                 "run.script", "trace.txt", "scripted run: ended by SIGTERM\n"}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the run's end

// The speaker stops where the run ends, however it ends: a script's stop
// with a hundred beeps and a die's throws queued leaves a WAV of the run's
// second and the ramp of what sounded, not the queue's seconds.
TEST(RunEnd, TheSoundFileEndsWithTheRunThoughSoundIsQueued) {
    fs::path folder = fresh_folder("sound-ends");
    put(folder / "run.script", "at 0 type \"" + std::string(100, 'a') + "\"\nat 1 stop\n");
    RunSetup setup;
    setup.environment = {"SESTICA_WAV=w.wav"};
    RunResult r = run_in_folder("lufrin", folder.string(), setup);
    ASSERT_EQ(r.status, 0) << r.error_output;
    testing_support::Wav w = testing_support::read_wav((folder / "w.wav").string());
    EXPECT_GE(w.samples.size(), 48000u);
    EXPECT_LE(w.samples.size(), 48000u + 480u) << "sound after the run's end";
}

// ---------------------------------------------------------------- the clock

// The clock holds at the DOS clock's last day, as the desktop's does, and
// never shows a year its own script reader refuses.
TEST(RunEnd, TheClockHoldsAtItsLastDay) {
    fs::path folder = fresh_folder("last-day");
    put(folder / "run.script", "clock 2099-12-31 23:59:59.00\nat 2 stop\n");
    RunResult r = run_in_folder("tarvel", folder.string(), RunSetup{});
    ASSERT_EQ(r.status, 0) << r.error_output;
    EXPECT_EQ(r.trace_text.find("2100"), std::string::npos) << "a year past the clock's last";
    auto last = r.lines("print 22 33");
    ASSERT_FALSE(last.empty());
    EXPECT_NE(last.back().event.find("2099."), std::string::npos) << last.back().event;
}

// ---------------------------------------------------------------- input at 0

// An input at time 0 is taken at the run's first look, though no wait came
// before it: lufrin's first throw drops a key typed ahead (even Esc), so
// the run goes on to the script's stop with one throw.
TEST(RunEnd, AKeyAtTimeZeroIsSeenByTheFirstLook) {
    for (const char* key : {"Esc", "x"}) {
        fs::path folder = fresh_folder(std::string("key-at-zero-") + key);
        put(folder / "run.script", std::string("at 0 key ") + key + "\nat 1 stop\n");
        RunResult r = run_in_folder("lufrin", folder.string(), RunSetup{});
        ASSERT_EQ(r.status, 0) << r.error_output;
        auto keys = r.lines("key");
        ASSERT_EQ(keys.size(), 1u) << key;
        EXPECT_EQ(keys[0].time, 0) << key << " was taken after the first look";
        EXPECT_FALSE(r.lines("stop").empty()) << key << " ended the run before the script's stop";
    }
}

}  // namespace
