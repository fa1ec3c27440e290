// End to end: a desktop session typed and moused with xdotool, recorded
// (SESTICA_RECORD), then replayed scripted to the same keys, tones and end;
// its trace (SESTICA_TRACE) and speaker (SESTICA_WAV) written by the
// desktop itself as a scripted run writes them.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <string>

#include "kit/backend.h"
#include "scripted/script_reader.h"
#include "wav_read.h"
#include "xsession.h"
#include "file_text.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::XServer;
using testing_support::RunResult;

const std::string recording = "session.script";

using testing_support::slurp;

// The key texts of a script's key events, in order.
std::vector<std::string> script_keys(const svc::Script& s) {
    std::vector<std::string> keys;
    for (const svc::ScriptEvent& e : s.events)
        if (e.kind == svc::ScriptEvent::Kind::key) keys.push_back(e.text);
    return keys;
}

// The lines of `text` that start with "at " and hold " key ".
std::size_t key_lines(const std::string& text) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("at ", 0) == 0 && line.find(" key ") != std::string::npos) ++n;
    return n;
}

// Replays `script` scripted on `program`, its sound rendered to sound.wav.
RunResult replay(const std::string& program, const std::string& script, const std::string& name) {
    setenv("SESTICA_WAV", "sound.wav", 1);
    RunResult run = testing_support::run_scripted(program, script, name);
    unsetenv("SESTICA_WAV");
    return run;
}

// mondel's 15 prompts (C to C2, octave down, octave up) answered with
// these keys, as xdotool names them and as the key texts they give.
const char* const assignment_keys = "q 2 w 3 e r 5 t 6 y 7 u i z x";
const std::vector<std::string> assignment = {"q", "2", "w", "3", "e", "r", "5", "t",
                                             "6", "y", "7", "u", "i", "z", "x"};

// A key played after the assignment, the pause after it, and the tone it
// must give (0 for none): T120 L50 is 16 speaker units a note, of which
// 14 sound; pitches from the seventh octave's, halved per octave down.
struct Played {
    const char* key;
    double pause;
    int hz;
};

const std::vector<Played> tune = {
    {"q", 0.4, 523},   // C, octave 3
    {"e", 0.3, 659},   // E
    {"z", 0.3, 0},     // octave down: 2
    {"q", 0.5, 262},   // C, octave 2
    {"x", 0.2, 0},     // octave up: 3
    {"x", 0.2, 0},     // and 4
    {"i", 0.6, 2093},  // C2 of octave 4: the C of octave 5
    {"y", 0.3, 1760},  // A, octave 4
};
constexpr int tone_units = 14;
using svc::sound_unit;

TEST(DesktopRecord, MondelTypedAndRecordedReplaysToTheSameKeysTonesAndExit) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, {"SESTICA_RECORD=" + recording});
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    x.xdotool("windowfocus --sync " + std::to_string(w));
    pause_for(0.3);
    x.xdotool(std::string("key --delay 60 ") + assignment_keys);
    pause_for(0.5);
    std::vector<std::string> typed = assignment;
    for (const Played& k : tune) {
        x.xdotool(std::string("key ") + k.key);
        typed.push_back(k.key);
        pause_for(k.pause);
    }
    x.xdotool("key Escape");
    typed.push_back("\x1b");
    ASSERT_EQ(p.wait_exit(5), 0) << p.error_output();

    std::string text = slurp(fs::path(p.folder()) / recording);
    ASSERT_EQ(text.rfind("clock ", 0), 0u) << text;
    EXPECT_EQ(text.find("stop"), std::string::npos) << "mondel ended by itself:\n" << text;
    svc::Script script = svc::parse_script(text);
    EXPECT_EQ(script_keys(script), typed) << text;
    double esc_at = -1;
    for (const svc::ScriptEvent& e : script.events)
        if (e.kind == svc::ScriptEvent::Kind::key) esc_at = e.time;

    RunResult run = replay("mondel", text, "record-mondel");
    ASSERT_EQ(run.status, 0) << run.error_output << "\n" << text;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().event, "exit 0");
    // Esc ends it when taken, at the time it was recorded.
    EXPECT_NEAR(run.trace.back().time, esc_at, 0.002) << "the replay ends at the Esc";

    // The same key texts taken, in the same order (the trace quotes Esc).
    std::vector<std::string> taken, expected_taken;
    for (const auto& l : run.lines("key ")) taken.push_back(l.event);
    for (const std::string& k : typed) expected_taken.push_back(k == "\x1b" ? "key \"\\x1B\"" : "key \"" + k + "\"");
    EXPECT_EQ(taken, expected_taken);

    std::vector<std::string> expected_tones;
    for (const Played& k : tune)
        if (k.hz) expected_tones.push_back("tone " + std::to_string(k.hz) + " " + std::to_string(tone_units));
    std::vector<std::string> traced_tones;
    for (const auto& l : run.lines("tone ")) traced_tones.push_back(l.event);
    EXPECT_EQ(traced_tones, expected_tones) << run.trace_text;

    testing_support::Wav wav = testing_support::read_wav(run.folder + "/sound.wav");
    ASSERT_GT(wav.rate, 0);
    auto heard = testing_support::soundings(wav.samples);
    ASSERT_EQ(heard.size(), expected_tones.size()) << "one stretch of sound for each tone, nothing else";
    std::size_t n = 0;
    auto traced = run.lines("tone ");
    for (const Played& k : tune) {
        if (!k.hz) continue;
        SCOPED_TRACE(std::string("key ") + k.key + ", " + std::to_string(k.hz) + " Hz");
        testing_support::Sounding s = heard[n];
        EXPECT_NEAR(double(s.begin) / wav.rate, traced[n].time, 0.0006);
        EXPECT_NEAR(double(s.end - s.begin), tone_units * sound_unit * wav.rate, 3.0);
        EXPECT_NEAR(testing_support::crossing_hz(wav.samples, s, wav.rate), k.hz, std::max(0.5, k.hz * 2e-4));
        EXPECT_NEAR(testing_support::spectrum_peak_hz(wav.samples, s, wav.rate, k.hz / 1.4, k.hz * 1.4), k.hz,
                    std::max(2.0, k.hz * 0.002));
        ++n;
    }
}


using testing_support::trace_lines;

std::vector<std::string> events_starting(const std::vector<testing_support::TraceLine>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.event.rfind(prefix, 0) == 0) out.push_back(l.event);
    return out;
}

TEST(DesktopSessionFiles, MondelsTraceAndWavHoldItsKeysAndNotesAsItsReplayHasThem) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x,
              {"SESTICA_RECORD=" + recording, "SESTICA_TRACE=trace.txt", "SESTICA_WAV=session.wav"});
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    x.xdotool("windowfocus --sync " + std::to_string(w));
    pause_for(0.3);
    x.xdotool(std::string("key --delay 60 ") + assignment_keys);
    pause_for(0.5);
    for (const Played& k : tune) {
        x.xdotool(std::string("key ") + k.key);
        pause_for(k.pause);
    }
    x.xdotool("key Escape");
    ASSERT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(p.error_output(), "");

    auto trace = trace_lines(slurp(fs::path(p.folder()) / "trace.txt"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().event, "mode 12 0 0");
    EXPECT_EQ(trace.back().event, "exit 0");
    std::vector<std::string> expected_keys;
    for (const std::string& k : assignment) expected_keys.push_back("key \"" + k + "\"");
    for (const Played& k : tune) expected_keys.push_back(std::string("key \"") + k.key + "\"");
    expected_keys.push_back("key \"\\x1B\"");
    EXPECT_EQ(events_starting(trace, "key "), expected_keys);
    std::vector<std::string> expected_tones;
    for (const Played& k : tune)
        if (k.hz) expected_tones.push_back("tone " + std::to_string(k.hz) + " " + std::to_string(tone_units));
    EXPECT_EQ(events_starting(trace, "tone "), expected_tones);

    // The session's sound: each traced tone at its time, pitch and length.
    testing_support::Wav wav = testing_support::read_wav(p.folder() + "/session.wav");
    ASSERT_EQ(wav.rate, 48000);
    auto heard = testing_support::soundings(wav.samples);
    ASSERT_EQ(heard.size(), expected_tones.size()) << "one stretch of sound for each tone, nothing else";
    EXPECT_NEAR(double(wav.samples.size()) / wav.rate, trace.back().time, 0.05) << "the file runs to the end";
    std::size_t n = 0;
    for (const auto& line : trace) {
        if (line.event.rfind("tone ", 0) != 0) continue;
        int hz = std::atoi(line.event.c_str() + 5);
        SCOPED_TRACE(line.event + " at " + std::to_string(line.time));
        testing_support::Sounding s = heard[n++];
        // At its time, traced to the millisecond.
        EXPECT_NEAR(double(s.begin) / wav.rate, line.time, 0.0006);
        EXPECT_NEAR(double(s.end - s.begin), tone_units * sound_unit * wav.rate, 3.0);
        EXPECT_NEAR(testing_support::crossing_hz(wav.samples, s, wav.rate), hz, std::max(0.5, hz * 2e-4));
    }

    // Its replay takes the same keys and sounds the same tones.
    RunResult run = replay("mondel", slurp(fs::path(p.folder()) / recording), "session-files-mondel");
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(events_starting(run.trace, "key "), events_starting(trace, "key "));
    EXPECT_EQ(events_starting(run.trace, "tone "), events_starting(trace, "tone "));
}

// On the desktop a clock draws from the system's clock: once or twice a
// tick of it, each tick's time drawn (none lost), not a frame every slot.
TEST(DesktopSessionFiles, TarvelsTraceHoldsAFrameOrTwoForEachTickOfTheSystemsClock) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x, {"SESTICA_TRACE=trace.txt"});
    ASSERT_NE(x.wait_for_window("tarvel"), 0u) << p.error_output();
    pause_for(3.5);
    ASSERT_TRUE(p.running()) << p.error_output();
    x.xdotool("mousemove_relative -- 40 30");
    ASSERT_EQ(p.wait_exit(5), 0) << p.error_output();

    auto trace = trace_lines(slurp(fs::path(p.folder()) / "trace.txt"));
    ASSERT_FALSE(trace.empty());
    const double from = 1.0, to = 3.0, ticks = (to - from) / svc::clock_tick;
    int frames = 0;
    std::set<std::string> times;
    for (const auto& l : trace) {
        if (l.time < from || l.time >= to) continue;
        if (l.event == "copy 1 0") ++frames;
        if (l.event.rfind("print 21 35 ", 0) == 0) times.insert(l.event);
    }
    EXPECT_LE(frames, int(2 * ticks) + 4) << "frames from 1 s to 3 s";
    EXPECT_GE(double(times.size()), 0.8 * ticks) << "times drawn from 1 s to 3 s";
    EXPECT_LE(double(times.size()), ticks + 2);
}

// A file the run cannot write is said before any window opens, and the
// run ends with status 1, as for a recording it cannot write.
struct UnwritableCase {
    const char* setting;
    const char* line;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.setting; }

class DesktopSessionFileRefused : public testing::TestWithParam<UnwritableCase> {};

TEST_P(DesktopSessionFileRefused, EndsTheRunBeforeAnyWindow) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, {GetParam().setting});
    EXPECT_EQ(p.wait_exit(10), 1);
    EXPECT_EQ(p.error_output(), GetParam().line);
    EXPECT_FALSE(x.window_exists("mondel"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopSessionFileRefused,
    testing::Values(UnwritableCase{"SESTICA_TRACE=nowhere/trace.txt",
                                   "mondel: cannot write the trace \"nowhere/trace.txt\": No such file or directory\n"},
                    UnwritableCase{"SESTICA_WAV=nowhere/sound.wav",
                                   "mondel: cannot write the sound \"nowhere/sound.wav\": No such file or directory\n"}),
    [](const testing::TestParamInfo<UnwritableCase>& i) {
        return std::string(i.param.setting).substr(8, 3) == "TRA" ? std::string("trace") : std::string("wav");
    });

TEST(DesktopRecord, TarvelEndedByAMoveReplaysToTheSameEnd) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    // The pointer stands where the window will open: a move reaches it.
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x, {"SESTICA_RECORD=" + recording});
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.5);
    ASSERT_TRUE(p.running()) << p.error_output();
    x.xdotool("mousemove_relative -- 40 30");
    ASSERT_EQ(p.wait_exit(5), 0) << p.error_output();

    std::string text = slurp(fs::path(p.folder()) / recording);
    ASSERT_EQ(text.rfind("clock ", 0), 0u) << text;
    EXPECT_EQ(text.find("stop"), std::string::npos) << "tarvel ended by itself:\n" << text;
    svc::Script script = svc::parse_script(text);
    ASSERT_FALSE(script.events.empty()) << text;
    const svc::ScriptEvent& last = script.events.back();
    EXPECT_EQ(last.kind, svc::ScriptEvent::Kind::move) << text;
    EXPECT_GT(last.time, 1.0) << "the move came after a second and a half of the clock";

    RunResult run = replay("tarvel", text, "record-tarvel");
    ASSERT_EQ(run.status, 0) << run.error_output << "\n" << text;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().event, "exit 0");
    // At the first look at the pointer after the move: within a few frames.
    EXPECT_GE(run.trace.back().time, last.time - 0.001);
    EXPECT_LE(run.trace.back().time, last.time + 0.05) << "the replay ends at the move";
    EXPECT_TRUE(run.lines("stop").empty()) << "the replay ran past the script's end";
}

TEST(DesktopRecord, AKilledRecordingStillReadsAsAScriptOfItsKeys) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, {"SESTICA_RECORD=" + recording});
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    x.xdotool("windowfocus --sync " + std::to_string(w));
    pause_for(0.3);
    x.xdotool("key --delay 60 q 2 w 3 e");
    // Written as it comes: the five lines are there while the run goes on.
    fs::path path = fs::path(p.folder()) / recording;
    for (int i = 0; i < 100 && key_lines(slurp(path)) < 5; ++i) pause_for(0.05);
    ASSERT_TRUE(p.running()) << p.error_output();
    p.signal(SIGKILL);
    EXPECT_EQ(p.wait_exit(5), 128 + SIGKILL);

    std::string text = slurp(path);
    EXPECT_EQ(key_lines(text), 5u) << text;
    svc::Script script;
    ASSERT_NO_THROW(script = svc::parse_script(text)) << text;
    EXPECT_EQ(script_keys(script), (std::vector<std::string>{"q", "2", "w", "3", "e"})) << text;
}

}  // namespace
