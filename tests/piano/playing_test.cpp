// The playing loop: which slot a key triggers, the notes and octaves it
// sounds and shows, Esc after every key, keys typed ahead, and the hold.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/pacing.h"
#include "piano_run.h"

namespace {

using namespace piano_test;
using testing_support::Picture;
using testing_support::read_picture;
using testing_support::run_scripted;
using testing_support::RunResult;

// `assignment` with slot `slot` (0..14 in prompt order) answered by `key`.
Keys with(Keys assignment, int slot, const std::string& key) {
    assignment[std::size_t(slot)] = key;
    return assignment;
}
constexpr int octave_down = 13, octave_up = 14;

struct Case {
    const char* name;
    Keys assignment;
    Keys play;
    std::vector<int> tones;            // Hz, in order
    std::vector<std::string> octaves;  // the digits shown at (7, 40), the first by the drawing
};

// q 2 w 3 e r 5 t 6 y 7 u i play C .. C2, z is octave down, x octave up.
const Keys usual = usual_assignment();

const Case cases[] = {
    {"every note at the starting octave",
     usual,
     {"q", "2", "w", "3", "e", "r", "5", "t", "6", "y", "7", "u", "i", "Esc"},
     {pitch(C, 3), pitch(Cis, 3), pitch(D, 3), pitch(Es, 3), pitch(E, 3), pitch(F, 3), pitch(Fis, 3), pitch(G, 3),
      pitch(Gis, 3), pitch(A, 3), pitch(B, 3), pitch(H, 3), pitch(C, 4)},
     {"3"}},
    // Below 1 shown the sound still steps down to 0; back up, 2 shown sounds octave 1.
    {"octave down past 1 and up again",
     usual,
     {"z", "q", "z", "z", "q", "x", "q", "Esc"},
     {pitch(C, 2), pitch(C, 0), pitch(C, 1)},
     {"3", "2", "1", "1", "2"}},
    // At sounding octave 6 the C2 key's ">" does nothing and its "<" leaves 5;
    // octave up with 6 shown brings the sound back to 6.
    {"octave up past 6 and C2 at sounding octave 6",
     usual,
     {"x", "x", "x", "i", "q", "x", "q", "x", "q", "Esc"},
     {pitch(C, 6), pitch(C, 5), pitch(C, 6), pitch(C, 6)},
     {"3", "4", "5", "6", "6", "6"}},
    {"one key in every slot plays C only",
     Keys(15, "a"),
     {"a", "a", "Esc"},
     {pitch(C, 3), pitch(C, 3)},
     {"3"}},
    {"a key in both octave slots raises the octave",
     with(usual, octave_down, "x"),
     {"x", "q", "Esc"},
     {pitch(C, 4)},
     {"3", "4"}},
    {"a key in C and G plays C",
     with(usual, G, "q"),
     {"q", "t", "Esc"},
     {pitch(C, 3)},
     {"3"}},
    {"small and capital letters are different keys",
     with(with(usual, C, "a"), D, "A"),
     {"A", "a", "Esc"},
     {pitch(D, 3), pitch(C, 3)},
     {"3"}},
    {"an arrow key matches only itself; a key in no slot does nothing",
     with(usual, Cis, "Up"),
     {"Down", "m", "Up", "Esc"},
     {pitch(Cis, 3)},
     {"3"}},
    {"Esc in no slot ends at once",
     usual,
     {"q", "Esc", "q", "x"},
     {pitch(C, 3)},
     {"3"}},
    {"Esc in a note slot plays the note, then ends",
     with(usual, E, "Esc"),
     {"q", "Esc", "q"},
     {pitch(C, 3), pitch(E, 3)},
     {"3"}},
    {"Esc in the octave up slot shows the octave, then ends",
     with(usual, octave_up, "Esc"),
     {"Esc", "q"},
     {},
     {"3", "4"}},
    {"Esc in the octave down slot shows the octave, then ends",
     with(usual, octave_down, "Esc"),
     {"Esc", "q"},
     {},
     {"3", "2"}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PianoPlaying : public testing::TestWithParam<Case> {};

TEST_P(PianoPlaying, KeysSoundTheirNotesAndShowTheOctave) {
    const Case& c = GetParam();
    auto run = run_scripted("mondel", piano_script(c.assignment, c.play), "piano-" + std::to_string(&c - cases));
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(tones(run), c.tones);
    EXPECT_EQ(shown_octaves(run), c.octaves);
    // Every note sounds 7/8 of its 16 units and rests the last eighth.
    auto notes = run.lines("tone ");
    for (const auto& line : notes) EXPECT_EQ(line.event, "tone " + line.event.substr(5, line.event.find(' ', 5) - 5) + " 14");
    EXPECT_EQ(run.lines("rest 2").size(), notes.size());
    // The run ends through Esc, not through the script's stop.
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().event, "exit 0");
    // Esc is the last key taken: nothing after it is played.
    auto keys = run.lines("key ");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().event, "key \"\\x1B\"");
}

INSTANTIATE_TEST_SUITE_P(Sequences, PianoPlaying, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Clock ticks passed from `from` to `to` (seconds of the run).
long ticks_between(double from, double to) {
    return long(std::floor(to / clock_tick)) - long(std::floor(from / clock_tick));
}

// The hold after the note that started at `tone`, ended where the next key
// was taken at `next`. Play returns with one speaker tick of the note's
// last sixteenth left; the hold then reads the timer until it has moved by
// 0.1 s. Readings move by 5 or 6 hundredths a tick, so that takes two clock
// ticks (three when two ticks make 10 hundredths and single precision puts
// the difference just under 0.1), and the next key is polled within a frame.
long hold_ticks(double tone, double next) {
    double returned = tone + (note_units * 1.5 - 1) * speaker_tick;
    return ticks_between(returned, next + 0.0006);
}

// The hundredths the timer shows after `ticks` clock ticks from `start`.
long hundredths_after(long start, long ticks) { return (start + ticks * 6553600L / 1193180L) % 8640000L; }

// When the hold after the note that started at `tone` ends, the timer
// showing 0 hundredths at the start of the run: the reading as Play returns
// is the start, the timer moves one clock tick at a time, shown as a single
// of its hundredths over 100, and the hold ends at the first tick whose
// reading is the hold time 0.1 (as a single) or more past the start.
double hold_end(double tone) {
    double returned = tone + (note_units * 1.5 - 1) * speaker_tick;
    long first = long(std::floor(returned / clock_tick));
    auto reading = [](long tick) { return float(hundredths_after(0, tick)) / 100.0f; };
    long tick = first + 1;
    while (double(reading(tick)) - double(reading(first)) < double(0.1f)) ++tick;
    return tick * clock_tick;
}

// What follows a hold, the next key taken or the end, comes within a frame
// of the hold's end (times of the trace are in whole milliseconds).
void expect_right_after_hold(double tone, double next) {
    double end = hold_end(tone);
    EXPECT_GE(next, end - 0.0006) << "the hold ends at " << end;
    EXPECT_LE(next, end + svc::Pacing::frame_slot + 0.0006) << "the hold ends at " << end;
}

TEST(PianoHold, EscInANoteSlotEndsOnlyAfterTheHold) {
    auto run = run_scripted("mondel", piano_script(with(usual, E, "Esc"), {"Esc"}), "piano-esc-hold");
    ASSERT_EQ(run.status, 0) << run.error_output;
    double tone = time_of(run, "tone "), end = time_of(run, "exit ");
    ASSERT_GE(tone, 0);
    long ticks = hold_ticks(tone, end);
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 3);
    expect_right_after_hold(tone, end);
}

// Which note a picture shows pressed, looking at one pixel inside each
// key's rim; -1 for none.
int pressed_note(const Picture& p) {
    const int probe[13][2] = {{100, 300}, {135, 200}, {170, 300}, {205, 200}, {230, 300}, {290, 300}, {315, 200},
                              {350, 300}, {380, 200}, {410, 300}, {445, 200}, {470, 300}, {530, 300}};
    int found = -1;
    for (int n = 0; n < 13; ++n)
        if (colour_at(p, probe[n][0], probe[n][1]) != keyboard_colour(probe[n][0], probe[n][1]))
            found = found == -1 ? n : 99;
    return found;
}

// Four note keys typed at once: each note in turn, with its own press,
// sound, hold and release, watched every 5 ms.
TEST(PianoHold, KeysTypedAheadPlayOneAfterAnother) {
    std::string snaps;
    const double first = 0.95, step = 0.005;
    const int count = 180;
    for (int i = 0; i < count; ++i)
        snaps += "at " + std::to_string(first + i * step) + " snap s" + std::to_string(i) + ".png\n";
    auto run = run_scripted("mondel", piano_script(usual, {}, 1, 0, "at 1 type \"qwer\"\nat 1.95 key Esc\n" + snaps),
                            "piano-typed-ahead");
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(tones(run), (std::vector<int>{pitch(C, 3), pitch(D, 3), pitch(E, 3), pitch(F, 3)}));

    // Each hold is measured up to the next typed-ahead key being taken.
    auto keys = run.lines("key ");
    ASSERT_EQ(keys.size(), 20u);  // 15 answers, then q w e r and Esc
    auto notes = run.lines("tone ");
    ASSERT_EQ(notes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        long ticks = hold_ticks(notes[i].time, keys[16 + i].time);
        EXPECT_GE(ticks, 2);
        EXPECT_LE(ticks, 3);
        expect_right_after_hold(notes[i].time, keys[16 + i].time);
    }

    // The pictures: released, C, released, D, released, E, released, F,
    // released; each press shown for the note's return time plus at least
    // one clock tick.
    std::vector<int> states, lengths;
    for (int i = 0; i < count; ++i) {
        Picture p = read_picture(run.folder + "/s" + std::to_string(i) + ".png");
        ASSERT_EQ(p.width, 640) << "snap " << i;
        int note = pressed_note(p);
        ASSERT_NE(note, 99) << "two keys pressed in snap " << i;
        ASSERT_EQ(keyboard_mismatches(p, note), "") << "snap " << i;
        if (states.empty() || states.back() != note) {
            states.push_back(note);
            lengths.push_back(0);
        }
        ++lengths.back();
    }
    ASSERT_EQ(states, (std::vector<int>{-1, C, -1, D, -1, E, -1, F, -1}));
    for (std::size_t i = 1; i < states.size(); i += 2)
        EXPECT_GE(lengths[i] * step, (note_units * 1.5 - 1) * speaker_tick + clock_tick - step) << "press " << i / 2;
}

// A hold that starts before midnight, when the timer goes back to 0, ends.
TEST(PianoHold, HoldAcrossMidnightEnds) {
    const long start = ((23 * 60 + 59) * 60 + 59) * 100L + 50;
    std::string script = "clock 2000-01-01 23:59:59.50\n" +
                         piano_script(usual, {}, 1, 0, "at 0.3 type \"qqqqq\"\nat 0.3 key Esc\n");
    auto run = run_scripted("mondel", script, "piano-midnight");
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(tones(run), std::vector<int>(5, pitch(C, 3)));
    EXPECT_EQ(run.trace.back().event, "exit 0");

    long tick = 0;
    while (hundredths_after(start, tick) >= start) ++tick;
    double midnight = tick * clock_tick;

    auto notes = run.lines("tone ");
    auto keys = run.lines("key ");
    ASSERT_EQ(notes.size(), 5u);
    ASSERT_EQ(keys.size(), 21u);
    int spanning = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        double returned = notes[i].time + (note_units * 1.5 - 1) * speaker_tick;
        if (returned < midnight && keys[16 + i].time > midnight) {
            ++spanning;
            long ticks = hold_ticks(notes[i].time, keys[16 + i].time);
            EXPECT_GE(ticks, 2);
            EXPECT_LE(ticks, 3);
        }
    }
    EXPECT_EQ(spanning, 1) << "no hold of this run spans midnight";
}

}  // namespace
