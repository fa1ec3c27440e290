// The scripted-run contract, on a tiny program built on the services alone:
// the trace, the pictures, repeatability, pacing and how a run ends.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "kit/backend.h"
#include "scripted.h"

namespace {

using testing_support::Picture;
using testing_support::read_picture;
using testing_support::run_scripted;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const double unit = svc::sound_unit;  // one length unit of the speaker
using svc::speaker_tick;

TEST(ScriptedRun, TraceShowsWhatTheProgramDidInOrder) {
    auto r = run_scripted("tinyprog", "clock 1994-03-05 12:34:56.55\nat 1.0 key a\nat 1.2 key Esc\n", "trace");
    EXPECT_EQ(r.status, 0) << r.error_output;
    ASSERT_GE(r.trace.size(), 9u) << r.trace_text;
    std::vector<std::string> events;
    for (const auto& l : r.trace) events.push_back(l.event);
    // O4 L4 T120: u = 200 units, 175 sounding and 25 resting; C of octave 4 is 4186/4 = 1046.5 -> 1047.
    const std::vector<std::string> expected = {
        "mode 9 1 0", "palette 4 63 0 0", "print 21 35 \"12:34:56:550\"", "copy 1 0", "tone 1047 175",
        "rest 25",    "key \"a\"",        "key \"\\x1B\"",                "exit 0"};
    EXPECT_EQ(events, expected);
    EXPECT_NEAR(r.trace[5].time, 175 * unit, 0.0006);
    EXPECT_NEAR(r.trace[6].time, 1.0, 0.02);
    EXPECT_NEAR(r.trace[7].time, 1.2, 0.02);
}

TEST(ScriptedRun, PlayReturnsWhenTheLastEntryHasATickLeft) {
    // A key typed during the tune is taken at the first poll after Play returns.
    auto r = run_scripted("tinyprog", "at 0.1 key Esc\n", "return-rule");
    auto keys = r.lines("key");
    ASSERT_EQ(keys.size(), 1u) << r.trace_text;
    double returns = 200 * unit - speaker_tick;
    EXPECT_NEAR(keys[0].time, returns, 0.0015);
}

TEST(ScriptedRun, PictureIsTheShownPageInItsRegistersColours) {
    auto r = run_scripted("tinyprog", "at 2 snap shot.png\nat 2.5 key Esc\n", "picture");
    ASSERT_EQ(r.status, 0) << r.error_output;
    Picture p = read_picture(r.folder + "/shot.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 350);
    EXPECT_EQ(p.at(50, 30), Picture::rgb63(63, 0, 0));     // colour 4, its register set to (63, 0, 0)
    EXPECT_EQ(p.at(10, 10), Picture::rgb63(63, 0, 0));     // the box's corners are inside it
    EXPECT_EQ(p.at(100, 50), Picture::rgb63(63, 0, 0));
    EXPECT_EQ(p.at(101, 50), Picture::rgb63(0, 0, 0));
    EXPECT_EQ(p.at(370, 175), Picture::rgb63(63, 63, 21)); // colour 14 on the circle's right end
    EXPECT_EQ(p.at(320, 175), Picture::rgb63(0, 0, 0));
    EXPECT_EQ(Picture::rgb63(42, 21, 0), (std::array<std::uint8_t, 3>{170, 85, 0}));
}

TEST(ScriptedRun, FirstFrameIsShownInTheSlotAtTimeZero) {
    // The program draws at time 0 and then plays: its first sync shows the
    // picture in slot 0, before the events of time 0 are released.
    auto r = run_scripted("tinyprog", "at 0 snap first.png\nat 1 key Esc\n", "first-snap");
    Picture p = read_picture(r.folder + "/first.png");
    ASSERT_EQ(p.height, 350);
    EXPECT_EQ(p.at(50, 30), Picture::rgb63(63, 0, 0));
}

TEST(ScriptedRun, SameScriptTwiceGivesIdenticalFiles) {
    const std::string script = "clock 2001-02-03 04:05:06.07\nat 0.3 type \"xyz\"\nat 1 snap s.png\nat 1.5 key Esc\n";
    auto a = run_scripted("tinyprog", script, "repeat-a");
    auto b = run_scripted("tinyprog", script, "repeat-b");
    EXPECT_FALSE(a.trace_text.empty());
    EXPECT_EQ(a.trace_text, b.trace_text);
    std::string pa = bytes_of(a.folder + "/s.png"), pb = bytes_of(b.folder + "/s.png");
    EXPECT_FALSE(pa.empty());
    EXPECT_EQ(pa, pb);
}

TEST(ScriptedRun, FullKeyboardBufferDropsKeysWithABeep) {
    // 17 keys arrive while the tune plays: the buffer keeps 15.
    auto r = run_scripted("tinyprog", "at 0.1 type \"abcdefghijklmnopq\"\nat 1 key Esc\n", "buffer");
    EXPECT_EQ(r.lines("beep").size(), 2u) << r.trace_text;
    std::string taken;
    for (const auto& l : r.lines("key \"")) taken += l.event.substr(5, l.event.size() - 6);
    EXPECT_EQ(taken, "abcdefghijklmno\\x1B");
}

TEST(ScriptedRun, TypedTextsAndKeysOfOneTimeArriveInWrittenOrder) {
    auto r = run_scripted("tinyprog", "at 0.1 type \"ab\"\nat 0.1 key c\nat 0.1 type \"de\"\nat 1 key Esc\n",
                          "type-order");
    std::string taken;
    for (const auto& l : r.lines("key \"")) taken += l.event.substr(5, l.event.size() - 6);
    EXPECT_EQ(taken, "abcde\\x1B") << r.trace_text;
}

TEST(ScriptedRun, EndsAtStopOrAfterTheQuietLimit) {
    auto stopped = run_scripted("tinyprog", "at 3 stop\n", "stop");
    EXPECT_EQ(stopped.status, 0);
    ASSERT_FALSE(stopped.trace.empty());
    EXPECT_EQ(stopped.trace.back().event, "stop");
    EXPECT_DOUBLE_EQ(stopped.trace.back().time, 3.0);

    auto quiet = run_scripted("tinyprog", "at 5 key b\n", "quiet");
    EXPECT_EQ(quiet.status, 3);
    ASSERT_FALSE(quiet.trace.empty());
    EXPECT_EQ(quiet.trace.back().event, "timeout");
    EXPECT_DOUBLE_EQ(quiet.trace.back().time, 605.0);
    EXPECT_NE(quiet.error_output.find("did not end"), std::string::npos);
}

TEST(ScriptedRun, UnreadableScriptStopsBeforeTheProgramStarts) {
    auto r = run_scripted("tinyprog", "at 1 key a\nat 2 dance\n", "bad-script");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.error_output.find("line 2"), std::string::npos) << r.error_output;
    EXPECT_TRUE(r.trace.empty());
}

TEST(ScriptedRun, SixtyVirtualSecondsTakeWellUnderTwoSeconds) {
    auto start = std::chrono::steady_clock::now();
    auto r = run_scripted("tinyprog", "at 60 key Esc\n", "speed");
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(wall, 2.0);
}

}  // namespace
