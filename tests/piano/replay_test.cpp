// A recorded session replayed: the recorder is fed a person's session
// through a stand-in desktop, and the script it wrote, run on mondel,
// takes the same key texts, sounds the same tones and ends the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/null_backend.h"
#include "piano_run.h"
#include "scripted/script_writer.h"

namespace {

using namespace piano_test;
using svc::InputEvent;
using testing_support::RunResult;

// A desktop's part in a session: input arrives at its times and is handed
// over at the program's next look.
class SessionBackend final : public svc::NullBackend {
public:
    SessionBackend() { origin = {2026, 12, 22, 6 * 360000L + 1234}; }
    double& time = now_;
    std::vector<InputEvent> arrived;
    bool next_input(InputEvent& e) override {
        if (arrived.empty()) return false;
        e = arrived.front();
        arrived.erase(arrived.begin());
        return true;
    }
};

// One look of the program: the time it looks and what arrived since the last.
struct Look {
    double time;
    std::vector<InputEvent> input;
};

// Records `looks` as the desktop would, returning the script written.
std::string record(const std::vector<Look>& looks, const std::string& name) {
    auto session = std::make_unique<SessionBackend>();
    SessionBackend& s = *session;
    const char* tmp = std::getenv("TEST_TMPDIR");
    auto folder = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string());
    std::filesystem::create_directories(folder);
    std::string path = (folder / ("sestica-" + name + ".script")).string();
    auto recorder = svc::make_recording_backend(std::move(session), path);
    recorder->clock_origin();
    for (const Look& look : looks) {
        s.time = look.time;
        s.arrived = look.input;
        InputEvent e;
        while (recorder->next_input(e)) {
        }
    }
    recorder->finish(0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A key text as the trace quotes it.
std::string traced(const std::string& key) {
    std::string out = "key \"";
    for (unsigned char c : key) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c == '"' || c == '\\' ? std::string{'\\', char(c)} : c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : hex;
    }
    return out + "\"";
}

// The 15 slots answered with keys a script has to name, quote or escape.
const std::vector<std::string> awkward = {
    "a",           std::string("\0\x2D", 2), "\"",   "\\",   "#",
    " ",           "\r",                     std::string("\0\x3B", 2), "\xA0", "\x01",
    std::string("\0\x0F", 2), "~",           std::string("\0\x78", 2), std::string("\0\x4B", 2),
    std::string("\0\x4D", 2)};
enum Slot { sC, sCis, sD, sEs, sE, sF, sFis, sG, sGis, sA, sB, sH, sC2, sDown, sUp };

TEST(PianoReplay, ARecordedSessionReplaysWithTheSameKeysTonesAndEnd) {
    std::vector<Look> looks;
    // The prompts answered at a person's pace, three keys typed ahead in one
    // look, the mouse wandering over the window.
    double t = 0.8;
    for (std::size_t i = 0; i < awkward.size(); ++i) {
        if (i >= 4 && i <= 6) {
            if (i == 4)
                looks.push_back({t,
                                 {InputEvent::key_text(awkward[4]), InputEvent::key_text(awkward[5]),
                                  InputEvent::key_text(awkward[6])}});
            continue;
        }
        looks.push_back({t, {InputEvent::key_text(awkward[i])}});
        if (i == 9)
            looks.push_back({t + 0.01,
                             {InputEvent::moved(100, 200), InputEvent::buttons_held(1), InputEvent::moved(101, 201),
                              InputEvent::buttons_held(0)}});
        t += 0.37 + 0.013 * double(i);
    }
    // Then a tune: every note, the octave down and up, typed fast and slow.
    std::vector<int> play = {sC, sCis, sD, sEs, sE, sF, sFis, sG, sGis, sA, sB, sH, sC2, sDown, sC, sUp, sUp, sC2};
    for (std::size_t i = 0; i < play.size(); ++i) {
        looks.push_back({t, {InputEvent::key_text(awkward[std::size_t(play[i])])}});
        t += i % 3 == 0 ? 0.02 : 0.31;
    }
    looks.push_back({t + 0.4, {InputEvent::key_text("\x1b")}});

    std::string script = record(looks, "replay-session");
    EXPECT_EQ(script.compare(0, 29, "clock 2026-12-22 06:00:12.34\n"), 0) << script;
    EXPECT_EQ(script.find("stop"), std::string::npos) << "the program ended by itself";

    RunResult run = testing_support::run_scripted("mondel", script, "replay-run");
    ASSERT_EQ(run.status, 0) << run.error_output << "\n" << script;

    std::vector<std::string> keys;
    for (const auto& l : run.lines("key ")) keys.push_back(l.event);
    std::vector<std::string> expected_keys;
    for (const auto& k : awkward) expected_keys.push_back(traced(k));
    for (int slot : play) expected_keys.push_back(traced(awkward[std::size_t(slot)]));
    expected_keys.push_back(traced("\x1b"));
    EXPECT_EQ(keys, expected_keys);

    std::vector<int> expected_tones = {pitch(C, 3), pitch(Cis, 3), pitch(D, 3), pitch(Es, 3), pitch(E, 3),
                                       pitch(F, 3), pitch(Fis, 3), pitch(G, 3), pitch(Gis, 3), pitch(A, 3),
                                       pitch(B, 3), pitch(H, 3),   pitch(C, 4),  pitch(C, 2),   pitch(C, 5)};
    EXPECT_EQ(tones(run), expected_tones);
    EXPECT_EQ(shown_octaves(run), (std::vector<std::string>{"3", "2", "3", "4"}));

    // The end: Esc, taken last, ends the run.
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().event, "exit 0");
    EXPECT_NEAR(run.trace.back().time, looks.back().time, 0.05);
}

TEST(PianoReplay, ASessionEndedFromOutsideReplaysToTheSameEnd) {
    // The window closed while a note sounds: the script stops there.
    std::vector<Look> looks;
    for (std::size_t i = 0; i < 15; ++i)
        looks.push_back({0.1 * double(i + 1), {InputEvent::key_text(usual_assignment()[i])}});
    looks.push_back({2.0, {InputEvent::key_text("q")}});
    looks.push_back({2.02, {InputEvent::quit_with(0)}});
    std::string script = record(looks, "replay-closed");
    EXPECT_NE(script.find("at 2.02 stop\n"), std::string::npos) << script;

    RunResult run = testing_support::run_scripted("mondel", script, "replay-closed-run");
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(tones(run), std::vector<int>{pitch(C, 3)});
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().event, "stop");
    EXPECT_NEAR(run.trace.back().time, 2.02, 1e-6);
}

}  // namespace
