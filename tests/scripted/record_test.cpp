// The session recorder: every key text, move and button change written as a
// script reads back as the same events; the recording backend forwards
// everything and writes each line as the input is handed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>

#include "kit/backend.h"
#include "kit/null_backend.h"
#include "scripted/script_reader.h"
#include "scripted/script_replay.h"
#include "scripted/script_writer.h"
#include "file_text.h"

namespace {

using svc::InputEvent;
using svc::ScriptEvent;

// Turns each byte into a four-character escape, so "a" gives \x61, and control bytes and NULs can
// be read in a failure message. The replay tests also use it to name the keys they were handed.
std::string shown(const std::string& text) {
    std::string out;
    // The loop variable is unsigned so that a byte such as 0xA0 reaches %02X as 160. A signed char
    // would be widened to a negative int and print more than two digits.
    for (unsigned char c : text) {
        // Room for the backslash, the x, two hex digits and the closing NUL.
        char b[5];
        std::snprintf(b, sizeof b, "\\x%02X", c);
        out += b;
    }
    return out;
}

// Every key text a key can give: each single byte, and NUL with each scan code.
std::vector<std::string> every_key_text() {
    std::vector<std::string> keys;
    // The count-and-character constructor keeps byte 0 as a string of length one; a "\0" literal
    // converted to a string would come out empty.
    for (int c = 0; c < 256; ++c) keys.emplace_back(1, char(c));
    // With c = 0 this gives two NULs, which is a different text from the lone NUL of the loop
    // above, so the 512 entries are all distinct.
    for (int c = 0; c < 256; ++c) keys.push_back(std::string(1, '\0') + char(c));
    return keys;
}

TEST(ScriptWriter, EveryKeyTextReadsBackExactly) {
    std::ostringstream out;
    svc::ScriptWriter w(out);
    auto keys = every_key_text();
    // Eighths of a second are exact in binary and need at most three decimals (the last, 511 / 8,
    // is 63.875). The times can therefore be compared with EXPECT_EQ below, although the script
    // holds decimal text.
    for (std::size_t i = 0; i < keys.size(); ++i) w.input(double(i) / 8, InputEvent::key_text(keys[i]));
    svc::Script s = svc::parse_script(out.str());
    // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(s.events.size(), keys.size()) << out.str();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(s.events[i].kind, ScriptEvent::Kind::key);
        EXPECT_EQ(s.events[i].text, keys[i]) << "written as: " << svc::script_key(keys[i]);
        EXPECT_EQ(s.events[i].time, double(i) / 8);
    }
}

TEST(ScriptWriter, KeysAreWrittenByNameOrQuoted) {
    struct Case {
        std::string text;
        const char* written;
    };
    // An empty `written` means that no key gives the text: it is empty, longer than one byte
    // without a leading NUL, or longer than two bytes. Texts holding a NUL need the constructor
    // with a length, because a plain literal would be cut at the NUL. Carriage return has the name
    // Enter, while line feed has none and is written as a hex escape.
    const Case cases[] = {
        {"a", "\"a\""},
        {"#", "\"#\""},
        {"\"", "\"\\x22\""},
        {"\\", "\"\\x5C\""},
        {" ", "Space"},
        {"\x1b", "Esc"},
        {"\r", "Enter"},
        {"\n", "\"\\x0A\""},
        {"\xA0", "\"\\xA0\""},
        {std::string("\0", 1), "\"\\x00\""},
        {std::string("\0\x3B", 2), "F1"},
        {std::string("\0\x4B", 2), "Left"},
        {std::string("\0\x2D", 2), "\"\\x00\\x2D\""},  // Alt+X
        {std::string("\0\x22", 2), "\"\\x00\\x22\""},  // Alt+G
        {"", ""},
        {"ab", ""},
        {"\x01\x3B", ""},
        {std::string("\0\x3B\x3B", 3), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(svc::script_key(c.text), c.written) << shown(c.text);
}

// The writer turns such a text into a "#" line that the reader skips. The script stays readable
// and the session's later keys still come back, so one event is expected from two inputs.
TEST(ScriptWriter, AKeyTextNoKeyGivesIsLeftAsAComment) {
    std::ostringstream out;
    svc::ScriptWriter w(out);
    w.input(1, InputEvent::key_text("ab"));
    w.input(2, InputEvent::key_text("c"));
    svc::Script s = svc::parse_script(out.str());
    ASSERT_EQ(s.events.size(), 1u) << out.str();
    EXPECT_EQ(s.events[0].text, "c");
    EXPECT_NE(out.str().find("# at 1 a key text no key gives: \"\\x61\\x62\""), std::string::npos) << out.str();
}

TEST(ScriptWriter, TimesKeepSixDecimalsAndNoExponent) {
    struct Case {
        double seconds;
        const char* written;
    };
    // Times are rounded to the nearest millionth, not cut: 0.1234564 goes down to 0.123456 and
    // 0.1234566 goes up to 0.123457. Trailing zeros are dropped, 1e-7 rounds to a bare 0, and a
    // time before the start is held at 0.
    const Case cases[] = {
        {0, "0"}, {2, "2"}, {1.5, "1.5"}, {0.1234564, "0.123456"}, {0.1234566, "0.123457"},
        {1e-7, "0"}, {123456.75, "123456.75"}, {-1, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(svc::script_time(c.seconds), c.written) << c.seconds;
}

struct ClockCase {
    // The start of the session, its time of day counted in hundredths of a second since midnight.
    svc::DosTime origin;
    int video_memory_kib;
    bool mouse;
    // The expected clock line without its newline; it also serves as the case's printed form.
    const char* first_line;
};

// Lets GoogleTest print a failing case as its clock line instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const ClockCase& c) { return o << c.first_line; }

class ScriptWriterClock : public testing::TestWithParam<ClockCase> {};

TEST_P(ScriptWriterClock, SetUpLinesReadBack) {
    const ClockCase& c = GetParam();
    std::ostringstream out;
    svc::ScriptWriter w(out);
    w.begin(c.origin, c.video_memory_kib, c.mouse);
    // Only the text up to the first newline is compared, because a case with 64 KiB or without a
    // mouse has further set-up lines after the clock.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.first_line);
    svc::Script s = svc::parse_script(out.str());
    EXPECT_EQ(s.origin.year, c.origin.year);
    EXPECT_EQ(s.origin.month, c.origin.month);
    EXPECT_EQ(s.origin.day, c.origin.day);
    EXPECT_EQ(s.origin.hundredths, c.origin.hundredths);
    EXPECT_EQ(s.video_memory_kib, c.video_memory_kib);
    EXPECT_EQ(s.mouse, c.mouse);
    // Set-up lines describe the machine and must not turn into input.
    EXPECT_TRUE(s.events.empty());
}

// The first time of day works out as 12 * 60 + 34 = 754 minutes, 45296 seconds and, with the 55
// added, 4529655 hundredths. 8639999 is the last hundredth of a day, one short of 24 * 3600 * 100.
// The leap day and the single-digit hundredths check the calendar and the zero padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptWriterClock,
    testing::Values(ClockCase{{1994, 3, 5, ((12 * 60L + 34) * 60 + 56) * 100 + 55}, 256, true, "clock 1994-03-05 12:34:56.55"},
                    ClockCase{{2026, 12, 31, 8639999}, 256, true, "clock 2026-12-31 23:59:59.99"},
                    ClockCase{{2000, 2, 29, 0}, 64, true, "clock 2000-02-29 00:00:00.00"},
                    ClockCase{{1980, 1, 1, 5}, 256, false, "clock 1980-01-01 00:00:00.05"}));

// A clock outside the DOS clock's years (a system clock set to 1970 or to
// 2150) is none a script may give: the desktop's clock reads it as the DOS
// clock shows it, the first or last day with its time of day, and the
// recording writes that, which the reader takes. Both ways, both sides.
struct OutsideCase {
    // Becomes the end of the test's name, so it is limited to letters, digits and underscores.
    const char* name;
    svc::DosTime local;  // the system's local date and time
    const char* first_line;  // the recording's, the DOS clock at that time
};

std::ostream& operator<<(std::ostream& o, const OutsideCase& c) { return o << c.name; }

class ScriptWriterClockOutsideTheYears : public testing::TestWithParam<OutsideCase> {};

TEST_P(ScriptWriterClockOutsideTheYears, IsWrittenAsTheDosClockShowsItAndReadsBack) {
    const OutsideCase& c = GetParam();
    // The writer given the date itself keeps the time of day.
    std::ostringstream out;
    svc::ScriptWriter w(out);
    w.begin(c.local, 256, true);
    // The whole output is the clock line: 256 KiB of video memory and a mouse are what the reader
    // assumes, so they add no lines of their own.
    EXPECT_EQ(out.str(), std::string(c.first_line) + "\n");
    EXPECT_NO_THROW(svc::parse_script(out.str())) << out.str();
    // The desktop's clock shows that day, and its recording reads back as it.
    svc::DosTime shown = svc::dos_clock_at(c.local);
    EXPECT_GE(shown.year, svc::dos_first_year);
    EXPECT_LE(shown.year, svc::dos_last_year);
    std::ostringstream recorded;
    svc::ScriptWriter r(recorded);
    r.begin(shown, 256, true);
    svc::Script s;
    // The parsed script is assigned inside the assertion so that a refusal ends the test here with
    // the recorded text, before s is looked at.
    ASSERT_NO_THROW(s = svc::parse_script(recorded.str())) << recorded.str();
    EXPECT_EQ(s.origin, shown);
    // Sixteen characters cover "clock " and the ten of the date.
    EXPECT_EQ(recorded.str().substr(0, 16), std::string(c.first_line).substr(0, 16));
    // The reader refuses the date itself.
    char line[64];
    // The time is set to midnight, which is valid on its own, so the refusal below can only come
    // from the date.
    std::snprintf(line, sizeof line, "clock %04d-%02d-%02d 00:00:00\n", c.local.year, c.local.month, c.local.day);
    EXPECT_THROW(svc::parse_script(line), svc::ScriptError);
}

// The date moves to the nearest day the DOS clock has, while the time of day stays: the last
// hundredth of 1979 becomes the last hundredth of 1980-01-01. In the later cases 360000 hundredths
// are 3600 seconds, or 01:00, and 4320000 are 12:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptWriterClockOutsideTheYears,
    testing::Values(OutsideCase{"unix_epoch", {1970, 1, 1, 0}, "clock 1980-01-01 00:00:00.00"},
                    OutsideCase{"the_eve_of_1980", {1979, 12, 31, 8639999}, "clock 1980-01-01 23:59:59.99"},
                    OutsideCase{"the_first_of_2100", {2100, 1, 1, 360000}, "clock 2099-12-31 01:00:00.00"},
                    OutsideCase{"the_year_2150", {2150, 6, 1, 4320000}, "clock 2099-12-31 12:00:00.00"}),
    [](const testing::TestParamInfo<OutsideCase>& i) { return std::string(i.param.name); });

// What the reader must give back for a recorded event: a button change is a
// press or release of each changed button, in the order left, right, middle.
void expect_event(std::vector<ScriptEvent>& out, double time, const InputEvent& e, int& held) {
    ScriptEvent s;
    s.time = time;
    switch (e.kind) {
    case InputEvent::Kind::key:
        // The kind is left at its default, so the comparison with the parsed events relies on that
        // default being `key`.
        s.text = e.key;
        out.push_back(s);
        break;
    case InputEvent::Kind::mouse_move:
        s.kind = ScriptEvent::Kind::move;
        s.x = e.x;
        s.y = e.y;
        out.push_back(s);
        break;
    case InputEvent::Kind::mouse_buttons:
        // The bits are left 1, right 2 and middle 4, and the XOR picks those that differ from the
        // held mask. Going from 1 to 6 gives 1 ^ 6 = 7, so left is released, then right and middle
        // are pressed: three events from one input. A mask equal to the held one gives none.
        for (int bit : {1, 2, 4})
            if ((e.buttons ^ held) & bit) {
                // One ScriptEvent is reused for the whole loop, so both kind and button are set
                // anew before each copy is pushed.
                s.kind = e.buttons & bit ? ScriptEvent::Kind::press : ScriptEvent::Kind::release;
                s.button = bit;
                out.push_back(s);
            }
        // Updated only after the loop, because each bit must be compared with the mask from before
        // this input.
        held = e.buttons;
        break;
    case InputEvent::Kind::quit:
        // A quit is recorded as a stop, and its status is not part of the expected event.
        s.kind = ScriptEvent::Kind::stop;
        out.push_back(s);
        break;
    }
}

TEST(ScriptWriter, RandomSessionsReadBackAsTheSameEvents) {
    auto keys = every_key_text();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The sequence of mt19937 is fixed by the C++ standard, so a seed named in a failure gives
        // the same session again.
        std::mt19937 random(seed);
        // Gives 0 to n - 1. The modulo is taken on unsigned values, so the result is never
        // negative.
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        std::ostringstream out;
        svc::ScriptWriter w(out);
        std::vector<ScriptEvent> expected;
        // The buttons down after the latest input. It lives across the whole session, since each
        // button input is judged against the one before it.
        int held = 0;
        double t = 0;
        for (int i = 0; i < 300; ++i) {
            // Often several events in one look, sometimes hours apart.
            int gap = pick(4);
            // The four gaps are none, up to 999 microseconds, just under one second in steps of 10
            // microseconds, and up to 29999 whole seconds, which is over eight hours. None is
            // negative, so the times never run backwards.
            t += gap == 0 ? 0 : gap == 1 ? pick(1000) * 1e-6 : gap == 2 ? pick(100000) * 1e-5 : pick(30000);
            InputEvent e;
            switch (pick(3)) {
            case 0: e = InputEvent::key_text(keys[std::size_t(pick(int(keys.size())))]); break;
            // Covers the signed 16-bit range, -32768 to 32767, so negative coordinates have to
            // survive the script as well.
            case 1: e = InputEvent::moved(pick(65536) - 32768, pick(65536) - 32768); break;
            default: e = InputEvent::buttons_held(pick(8)); break;
            }
            // The writer and the expected list are fed the same input side by side. They need not
            // grow alike: a button input may give from zero to three events, so the number of
            // inputs says nothing about the number of events.
            w.input(t, e);
            expect_event(expected, t, e, held);
        }
        // Puts the closing stop clearly after the last input.
        t += 0.5;
        w.input(t, InputEvent::quit_with(0));
        expect_event(expected, t, InputEvent::quit_with(0), held);

        svc::Script s = svc::parse_script(out.str());
        // Must hold before the loop below, which indexes s.events up to the expected count.
        ASSERT_EQ(s.events.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const ScriptEvent &a = s.events[i], &b = expected[i];
            SCOPED_TRACE("event " + std::to_string(i) + " on script line " + std::to_string(a.line));
            EXPECT_EQ(a.kind, b.kind);
            // Half of the sixth decimal, the most that rounding to six decimals can move a time.
            EXPECT_NEAR(a.time, b.time, 5e-7);
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.button, b.button);
        }
    }
}

// ---------------------------------------------------------------- the decorator

// A backend that hands over the input the test gives it at the times the
// test sets, and counts what reaches it.
class FakeBackend final : public svc::NullBackend {
public:
    // Moved only by the tests. The waits below are logged but do not advance it, so a recorded
    // time is exactly the one the test set.
    double time = 0;
    // What read_clock gives, kept apart from the fixed clock_origin so that a test can change one
    // without the other. 6200000 hundredths are 62000 seconds, or 17:13:20.
    svc::DosTime clock{2026, 12, 22, 6200000};
    std::vector<InputEvent> waiting;
    // A log in order of arrival. The time, the input, the mouse, the video memory and the origin
    // are answered without an entry, so expected lists leave them out.
    std::vector<std::string> calls;

    double now() override { return time; }
    void wait_until(double t) override { calls.push_back("wait " + svc::script_time(t)); }
    void wait_for_frame(double t) override { calls.push_back("frame wait " + svc::script_time(t)); }
    // Hands over the oldest waiting input whatever the time is; false means that none is left.
    bool next_input(InputEvent& e) override {
        if (waiting.empty()) return false;
        e = waiting.front();
        waiting.erase(waiting.begin());
        return true;
    }
    void show(const svc::Frame& f) override { calls.push_back("show " + std::to_string(f.width)); }
    void sound(const svc::Tone& t) override { calls.push_back("sound " + std::to_string(t.hz)); }
    void silence() override { calls.push_back("silence"); }
    void beep() override { calls.push_back("beep"); }
    bool has_mouse() override { return false; }
    // Together with the missing mouse this differs from the reader's defaults, so both set-up
    // lines show up in the recordings.
    int video_memory_kib() override { return 128; }
    svc::DosTime clock_origin() override { return {2026, 12, 22, 6200000}; }
    svc::DosTime read_clock() override {
        calls.push_back("read_clock");
        return clock;
    }
    void trace(const std::string& line) override { calls.push_back("trace " + line); }
    void finish(int status) override { calls.push_back("finish " + std::to_string(status)); }
};

using testing_support::slurp;

// Only the sestica-record folder is created, not folders named inside `name`; the test of a file
// that cannot be written depends on that. The system's temporary folder is used when TEST_TMPDIR
// is not set.
std::string temp_path(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    auto folder = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) / "sestica-record";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

TEST(RecordingBackend, ForwardsEverythingToItsBackend) {
    auto fake = std::make_unique<FakeBackend>();
    // Taken before the pointer is moved away. The recorder then owns the fake, so f may be used
    // only while b lives.
    FakeBackend& f = *fake;
    auto b = svc::make_recording_backend(std::move(fake), temp_path("forward.script"), "test");
    f.time = 2.5;
    EXPECT_EQ(b->now(), 2.5);
    EXPECT_FALSE(b->has_mouse());
    EXPECT_EQ(b->video_memory_kib(), 128);
    EXPECT_EQ(b->clock_origin().hundredths, 6200000);
    // The session's clock is the system's, not the origin moved on.
    f.clock = {2027, 1, 2, 4200000};
    EXPECT_EQ(b->read_clock(), f.clock);
    std::uint8_t pixels[4] = {};
    svc::Frame frame;
    frame.width = 2;
    frame.height = 2;
    frame.pixels = pixels;
    b->wait_until(3);
    b->wait_for_frame(3.05);
    b->show(frame);
    b->sound({3, 523, 14});
    b->beep();
    b->trace("mode 12");
    b->silence();
    InputEvent e;
    EXPECT_FALSE(b->next_input(e));
    b->finish(4);
    // The order is that of the calls above. The look for input at the end leaves no entry, as the
    // fake does not log it.
    const std::vector<std::string> expected = {"read_clock", "wait 3", "frame wait 3.05", "show 2", "sound 523", "beep",
                                               "trace mode 12", "silence", "finish 4"};
    EXPECT_EQ(f.calls, expected);
}

TEST(RecordingBackend, WritesEachInputAsItIsHandedOverWithTheTimeThen) {
    auto fake = std::make_unique<FakeBackend>();
    FakeBackend& f = *fake;
    std::string path = temp_path("lines.script");
    auto b = svc::make_recording_backend(std::move(fake), path, "test");
    // Asking for the origin is enough to write the set-up lines, before any input has come.
    b->clock_origin();
    EXPECT_EQ(slurp(path), "clock 2026-12-22 17:13:20.00\nvideo-memory 128\nno-mouse\n");

    // Two keys arrive during a frame and are taken at the look after it.
    f.waiting = {InputEvent::key_text("q"), InputEvent::key_text(std::string("\0\x2D", 2))};
    f.time = 1.25;
    InputEvent e;
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(e.key, "q");
    // The line is in the file before the next input is taken: a run killed
    // now leaves it.
    EXPECT_EQ(svc::parse_script(slurp(path)).events.size(), 1u);
    // The second key was waiting together with the first, but the clock has moved on since. Its
    // line must say 1.26, the time it was handed over, not 1.25.
    f.time = 1.26;
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(e.key, std::string("\0\x2D", 2));
    f.waiting = {InputEvent::moved(320, 240), InputEvent::buttons_held(1), InputEvent::buttons_held(3),
                 InputEvent::buttons_held(0)};
    f.time = 2;
    // Drains the four inputs at time 2. They make five lines, because the last one, from mask 3 to
    // 0, releases two buttons at once.
    while (b->next_input(e)) {
    }
    f.waiting = {InputEvent::quit_with(0)};
    f.time = 3.5;
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(e.kind, InputEvent::Kind::quit);
    // Adds nothing to the file: the stop line expected below comes from the quit that was taken.
    b->finish(0);
    EXPECT_EQ(slurp(path),
              "clock 2026-12-22 17:13:20.00\nvideo-memory 128\nno-mouse\n"
              "at 1.25 key \"q\"\n"
              "at 1.26 key \"\\x00\\x2D\"\n"
              "at 2 move 320 240\n"
              "at 2 press left\n"
              "at 2 press right\n"
              "at 2 release left\n"
              "at 2 release right\n"
              "at 3.5 stop\n");
}

TEST(RecordingBackend, ARunThatEndsByItselfEndsWithoutAStop) {
    auto fake = std::make_unique<FakeBackend>();
    FakeBackend& f = *fake;
    std::string path = temp_path("own-end.script");
    auto b = svc::make_recording_backend(std::move(fake), path, "test");
    f.waiting = {InputEvent::key_text("\x1b")};
    f.time = 0.5;
    InputEvent e;
    ASSERT_TRUE(b->next_input(e));
    // No quit was handed over, so the recording ends with the key that made the program end, and a
    // replay lets the program end by itself in the same way.
    b->finish(0);
    EXPECT_EQ(slurp(path), "clock 2026-12-22 17:13:20.00\nvideo-memory 128\nno-mouse\nat 0.5 key Esc\n");
}

// A recording that cannot be written on (a full disk, /dev/full) is said
// at once, once, with the program's name; the session goes on, and a run
// that would end well ends with status 6 instead.
TEST(RecordingBackend, AWriteThatFailsIsSaidAtOnceAndTheRunIsNoSuccess) {
    // 0 stands for a run that would succeed and must be turned into 6; 130 is a failure already
    // and must pass unchanged.
    for (int status : {0, 130}) {
        auto fake = std::make_unique<FakeBackend>();
        FakeBackend& f = *fake;
        // On Linux /dev/full can be opened, but writing to it fails with "No space left on
        // device". The recorder is therefore made without trouble and fails on its first write,
        // the set-up lines.
        auto b = svc::make_recording_backend(std::move(fake), "/dev/full", "mondel");
        testing::internal::CaptureStderr();
        b->clock_origin();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "mondel: the recording \"/dev/full\" is cut short: No space left on device; the lines before are "
                        "kept\n");
        f.waiting = {InputEvent::key_text("q"), InputEvent::key_text("w")};
        InputEvent e;
        // This capture stays open until after finish, so the check at the end covers both inputs
        // and the end of the run.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(b->next_input(e));
        EXPECT_TRUE(b->next_input(e));
        EXPECT_EQ(e.key, "w") << "the session stopped";
        if (status == 0) {
            try {
                // The status 6 arrives as a RunStopped exception, so the line after this call is
                // reached only when nothing was thrown.
                b->finish(status);
                ADD_FAILURE() << "a run whose recording failed ended as a success";
            } catch (const svc::RunStopped& stopped) {
                EXPECT_EQ(stopped.status, 6);
            }
        } else {
            EXPECT_NO_THROW(b->finish(status)) << "its own status says it failed already";
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said more than once";
        // The backend inside is given the program's own status, even when the recorder then throws
        // to report 6.
        EXPECT_EQ(f.calls.back(), "finish " + std::to_string(status));
    }
}

// A sink that keeps what it is given, or refuses it from some write on.
class KeptSink final : public svc::ScriptSink {
public:
    // A reference to the test's own string, which must outlive the sink; the recorder owns the
    // sink, and the test still has to read the text.
    std::string& text;
    int writes_left;
    KeptSink(std::string& into, int writes) : text(into), writes_left(writes) {}
    bool write(std::string_view t) override {
        // Counts down on refused writes too, so once one write is refused all later ones are. With
        // 2 at the start, the first two are taken and the third fails.
        if (writes_left-- <= 0) return false;
        text += t;
        return true;
    }
};

TEST(RecordingBackend, WritesIntoASinkWhatItWritesIntoAFile) {
    std::string path = temp_path("sink.script"), text;
    // The first pass records into the sink and the second into the file, with the same input and
    // time, so the two texts must match byte for byte.
    for (int into_file = 0; into_file < 2; ++into_file) {
        auto fake = std::make_unique<FakeBackend>();
        FakeBackend& f = *fake;
        auto b = into_file ? svc::make_recording_backend(std::move(fake), path, "x")
                           : svc::make_recording_backend(std::move(fake), std::make_unique<KeptSink>(text, 100), "x", "x");
        f.waiting = {InputEvent::key_text("q"), InputEvent::moved(3, 4), InputEvent::buttons_held(2)};
        f.time = 0.75;
        InputEvent e;
        while (b->next_input(e)) {
        }
        b->finish(0);
    }
    EXPECT_EQ(text, slurp(path));
    EXPECT_EQ(text, "clock 2026-12-22 17:13:20.00\nvideo-memory 128\nno-mouse\n"
                    "at 0.75 key \"q\"\nat 0.75 move 3 4\nat 0.75 press right\n");
}

// A sink that refuses a write is said at once, as a file is, and a run
// that would end well is no success; what the sink took is whole lines.
TEST(RecordingBackend, ASinkThatRefusesAWriteIsSaidAtOnce) {
    std::string text;
    auto fake = std::make_unique<FakeBackend>();
    FakeBackend& f = *fake;
    // Two writes are enough for the set-up lines, which go out as one write, and the line for "q".
    // The line for "w" is the first to be refused.
    auto b = svc::make_recording_backend(std::move(fake), std::make_unique<KeptSink>(text, 2), "the session", "tarvel");
    f.waiting = {InputEvent::key_text("q"), InputEvent::key_text("w"), InputEvent::key_text("e")};
    f.time = 1;
    InputEvent e;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // The input is still handed over although its line was refused. A sink gives no reason for a
    // refusal, so the message says only that a write failed.
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tarvel: the recording \"the session\" is cut short: a write failed; the lines before are kept\n");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(e.key, "e") << "the session stopped";
    try {
        b->finish(0);
        ADD_FAILURE() << "a run whose recording failed ended as a success";
    } catch (const svc::RunStopped& stopped) {
        EXPECT_EQ(stopped.status, 6);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said more than once";
    EXPECT_EQ(f.calls.back(), "finish 0");
    // Neither "w" nor "e" left a part of a line behind.
    EXPECT_EQ(text, "clock 2026-12-22 17:13:20.00\nvideo-memory 128\nno-mouse\nat 1 key \"q\"\n");
}

// The parent folders do not exist, so opening fails, and it is reported when the recorder is made
// and not at the first input.
TEST(RecordingBackend, RefusesAFileItCannotWrite) {
    EXPECT_THROW(svc::make_recording_backend(std::make_unique<FakeBackend>(), temp_path("no/such/folder/x.script"), "test"),
                 std::runtime_error);
}

// ---------------------------------------------------------------- the replay

// A live backend: its clock runs on when the program waits, as a page's
// does, up to the time waited for or the next input of its own.
class LiveBackend final : public svc::NullBackend {
public:
    double time = 0;
    // Must be in order of time, as only the front entry is looked at.
    std::vector<std::pair<double, InputEvent>> own;  // input of its own, by time
    std::vector<std::string> calls;

    double now() override { return time; }
    void wait_until(double t) override {
        // An input of its own cuts the wait short. The max on the next line keeps the clock from
        // going back when that input is already overdue.
        double until = own.empty() ? t : std::min(t, own.front().first);
        time = std::max(time, until);
        // Logs the time reached, which may be earlier than the time asked for; wait_for_frame
        // below logs the slot it was asked for.
        calls.push_back("wait " + svc::script_time(time));
    }
    // A desktop's: the frame goes out at once, the clock moved on to its slot.
    void wait_for_frame(double t) override {
        time = std::max(time, t);
        calls.push_back("frame wait " + svc::script_time(t));
    }
    bool next_input(InputEvent& e) override {
        // An input is held back until its time has come, unlike in FakeBackend.
        if (own.empty() || own.front().first > time) return false;
        e = own.front().second;
        own.erase(own.begin());
        return true;
    }
    void sound(const svc::Tone& t) override { calls.push_back("sound " + std::to_string(t.hz)); }
    // A date far from those in the scripts, so an answer taken from the live backend instead of
    // the script would be noticed.
    svc::DosTime clock_origin() override { return {2030, 1, 1, 0}; }
    svc::DosTime read_clock() override { return {2030, 1, 1, 0}; }
    void trace(const std::string& line) override { calls.push_back("trace " + line); }
    void finish(int status) override { calls.push_back("finish " + std::to_string(status)); }
};

// What the program is handed: each input with the time it was taken.
struct Taken {
    // The clock when the input was handed over, not the time written in the script.
    double time;
    std::string what;
    bool operator==(const Taken&) const = default;
};

void PrintTo(const Taken& t, std::ostream* out) { *out << t.time << " " << t.what; }

// A program that looks every `step` seconds, taking what input there is,
// until the replay stops it; its status.
int look_every(svc::Backend& b, double step, std::vector<Taken>& taken, double until = 1e9) {
    // The replay ends a run by throwing RunStopped out of a backend call, so the whole loop is
    // inside the try.
    try {
        for (double t = 0; t < until; t += step) {
            // A wait may return early at an input's time, but t still goes on by a full step. With
            // steps of 0.1, the wait for 0.3 returns at 0.25 for a key due then, and the next wait
            // is for 0.4.
            b.wait_until(t);
            InputEvent e;
            while (b.next_input(e)) {
                std::string what = e.kind == InputEvent::Kind::key          ? "key " + shown(e.key)
                                   : e.kind == InputEvent::Kind::mouse_move ? "move " + std::to_string(e.x) + " " +
                                                                                  std::to_string(e.y)
                                   : e.kind == InputEvent::Kind::quit       ? "quit"
                                                                            : "buttons " + std::to_string(e.buttons);
                taken.push_back({b.now(), what});
            }
        }
    } catch (const svc::RunStopped& s) {
        return s.status;
    }
    // Reached only when `until` passes without the replay stopping the run.
    return -1;
}

TEST(ReplayingBackend, HandsEachInputOverAtItsTimeOnTheLiveClock) {
    auto live = std::make_unique<LiveBackend>();
    LiveBackend& l = *live;
    // The person at the page: their keys are not the script's and are dropped.
    l.own = {{0.05, InputEvent::key_text("z")}, {0.3, InputEvent::key_text("y")}};
    auto b = svc::make_replaying_backend(std::move(live), svc::parse_script("clock 1999-12-31 23:59:59.00\n"
                                                                           "video-memory 64\nno-mouse\n"
                                                                           "at 0.25 type \"ab\"\n"
                                                                           "at 0.25 key Esc\n"
                                                                           "at 0.4 move 10 20\n"
                                                                           "at 0.4 press left\n"
                                                                           "at 0.4 press right\n"
                                                                           "at 0.45 snap x.png\n"
                                                                           "at 0.5 release left\n"
                                                                           "at 0.6 stop\n"));
    EXPECT_EQ(b->video_memory_kib(), 64);
    EXPECT_FALSE(b->has_mouse());
    EXPECT_EQ(b->clock_origin(), (svc::DosTime{1999, 12, 31, 8639900}));
    std::vector<Taken> taken;
    // The status 0 comes from the script's stop, which ends the run and is not handed over as an
    // input.
    EXPECT_EQ(look_every(*b, 0.1, taken), 0);
    // Taken at the first look at or after its time: the looks fall every
    // 0.1 s, and a wait returns early at an input's time.
    const std::vector<Taken> expected = {{0.25, "key \\x61"}, {0.25, "key \\x62"}, {0.25, "key \\x1B"},
                                         {0.4, "move 10 20"},   {0.4, "buttons 1"},  {0.4, "buttons 3"},
                                         {0.5, "buttons 2"}};
    // The typed "ab" arrives as two keys, and the button inputs carry the whole held mask: 1, then
    // 3, then 2 once left is released. The snap gives the program nothing, and the page's own "z"
    // and "y" do not appear.
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(l.calls.back(), "trace stop");
    EXPECT_NEAR(l.time, 0.6, 1e-12);
    // The clock runs from the script's, over midnight into the new year.
    EXPECT_EQ(b->read_clock(), svc::clock_at(svc::DosTime{1999, 12, 31, 8639900}, 0.6));
}

TEST(ReplayingBackend, ARunGoingOnLongAfterTheLastEventTimesOut) {
    auto live = std::make_unique<LiveBackend>();
    LiveBackend& l = *live;
    auto b = svc::make_replaying_backend(std::move(live), svc::parse_script("at 2 key a\n"));
    std::vector<Taken> taken;
    testing::internal::CaptureStderr();
    // The limit is 2 + 600 = 602 s. The looks fall every 50 s, so the run is stopped during the
    // wait for 650.
    EXPECT_EQ(look_every(*b, 50, taken), svc::status_time_limit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "replay: the program did not end within 600 s after the last event\n");
    EXPECT_EQ(l.calls.back(), "trace timeout");
    EXPECT_GE(l.time, 602);
    // The key is taken at 2 and not at 50, because the wait for the second look is cut short at
    // the event.
    EXPECT_EQ(taken, (std::vector<Taken>{{2, "key \\x61"}}));
}

TEST(ReplayingBackend, AFrameWaitIsTheLiveBackendsUnlessAnEventOrTheLimitFallsBeforeItsSlot) {
    auto live = std::make_unique<LiveBackend>();
    LiveBackend& l = *live;
    auto b = svc::make_replaying_backend(std::move(live), svc::parse_script("at 0.02 key a\n"));
    // The slot at 0.016667 lies before the key at 0.02, so the call goes through as a frame wait.
    b->wait_for_frame(1.0 / 60);
    EXPECT_EQ(l.calls.back(), "frame wait 0.016667") << "no event before the slot";
    // The slot at 0.033333 lies after the key, so the replay makes a plain wait up to 0.02
    // instead, and the program can take the key on time.
    b->wait_for_frame(2.0 / 60);
    EXPECT_EQ(l.calls.back(), "wait 0.02") << "the wait returns at the event";
    InputEvent e;
    ASSERT_TRUE(b->next_input(e));
    EXPECT_EQ(e.key, "a");
    // The same slot again: with the key taken, no event is left before it, and it goes through as
    // a frame wait.
    b->wait_for_frame(2.0 / 60);
    EXPECT_EQ(l.calls.back(), "frame wait 0.033333");
    testing::internal::CaptureStderr();
    try {
        // The last event is at 0.02, so the limit is 600.02 s and a slot at 601 lies beyond it.
        b->wait_for_frame(601);
        ADD_FAILURE() << "a frame past the time limit did not stop the run";
    } catch (const svc::RunStopped& s) {
        EXPECT_EQ(s.status, svc::status_time_limit);
    }
    // Ends the capture and drops the message, whose wording the test before this one checks.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.calls.back(), "trace timeout");
}

TEST(ReplayingBackend, KeepsAQuitOfItsBackend) {
    auto live = std::make_unique<LiveBackend>();
    live->own = {{0.2, InputEvent::quit_with(0)}};
    auto b = svc::make_replaying_backend(std::move(live), svc::parse_script("at 1 key a\n"));
    std::vector<Taken> taken;
    // The looks end before 0.35, well ahead of the script's key at 1, so the one input taken can
    // only be the live backend's quit. Its own keys are dropped, but a quit must still get
    // through. The returned status does not matter here.
    look_every(*b, 0.1, taken, 0.35);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].what, "quit");
}

}  // namespace
