// Music strings: commands and their ranges, octave bounds, sharps and flats,
// the pitch and length formulas, and settings that persist between strings.
#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.h"
#include "core/music.h"

namespace {

using svc::MusicPlayer;
using svc::SpeakerEntry;

// The seventh octave's frequencies, C to B.
const int top[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

int expected_pitch(int note, int octave) { return int(std::floor(top[note] / std::pow(2.0, 6 - octave) + 0.5)); }

// A note of default length l at tempo t: 7u/8 (at least 1) sounding, u/8 resting.
std::vector<SpeakerEntry> note(int hz, int t, int l) {
    int u = 96000 / (t * l);
    std::vector<SpeakerEntry> e{{hz, std::max(1, 7 * u / 8)}};
    if (u / 8) e.push_back({0, u / 8});
    return e;
}

TEST(MusicString, StartsAtTempo120Length4Octave4) {
    MusicPlayer p;
    EXPECT_EQ(p.parse("C"), note(expected_pitch(0, 4), 120, 4));
}

TEST(MusicString, PitchOfEveryNoteInEveryOctave) {
    const char* names[12] = {"C", "C+", "D", "D#", "E", "F", "F+", "G", "G+", "A", "A#", "B"};
    for (int octave = 0; octave <= 6; ++octave)
        for (int n = 0; n < 12; ++n) {
            MusicPlayer p;
            auto e = p.parse("O" + std::to_string(octave) + names[n]);
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e[0].hz, expected_pitch(n, octave)) << names[n] << " octave " << octave;
        }
    // The set-up of the piano: C of octave 3 is 4186 / 8 = 523.25 -> 523.
    EXPECT_EQ(MusicPlayer::pitch(0, 3), 523);
    // Rounded half up: A of octave 0 is 7040 / 64 = 110, A# 7459 / 64 = 116.55 -> 117.
    EXPECT_EQ(MusicPlayer::pitch(10, 0), 117);
}

TEST(MusicString, SharpsAndFlatsCrossOctaves) {
    struct Case {
        const char* music;
        int hz;
    };
    const Case cases[] = {
        {"O3 C+", expected_pitch(1, 3)}, {"O3 C#", expected_pitch(1, 3)}, {"O3 D-", expected_pitch(1, 3)},
        {"O3 E-", expected_pitch(3, 3)}, {"O3 B-", expected_pitch(10, 3)}, {"O3 C-", expected_pitch(11, 2)},
        {"O3 B+", expected_pitch(0, 4)}, {"O6 B+", 8372},
    };
    for (const auto& c : cases) {
        MusicPlayer p;
        EXPECT_EQ(p.parse(c.music)[0].hz, c.hz) << c.music;
    }
    MusicPlayer p;
    EXPECT_THROW(p.parse("O0 C-"), svc::IllegalFunctionCall);
}

TEST(MusicString, OctaveStepsStopAtTheBounds) {
    MusicPlayer p;
    p.parse("O6 > >");
    EXPECT_EQ(p.octave(), 6);
    p.parse("<");
    EXPECT_EQ(p.octave(), 5);
    p.parse("O0 <<<");
    EXPECT_EQ(p.octave(), 0);
    // "> C <" plays one octave up and comes back; at 6 the ">" does nothing.
    MusicPlayer q;
    auto e = q.parse("O6 > C <");
    EXPECT_EQ(e[0].hz, expected_pitch(0, 6));
    EXPECT_EQ(q.octave(), 5);
}

TEST(MusicString, LengthsFollowTempoAndLength) {
    MusicPlayer p;
    // The piano's set-up: a 1/64 pause at T120 is 96000 / 7680 = 12 units; L50 T120 gives u = 16.
    EXPECT_EQ(p.parse("P64 O3 L50 T120"), (std::vector<SpeakerEntry>{{0, 12}}));
    EXPECT_EQ(p.parse("C"), (std::vector<SpeakerEntry>{{523, 14}, {0, 2}}));
    // A pause takes the current tempo but never changes the default length.
    EXPECT_EQ(p.parse("T32 P1"), (std::vector<SpeakerEntry>{{0, 3000}}));
    EXPECT_EQ(p.length(), 50);
    // The shortest note: T255 L64, u = 5: 4 units sounding, no rest.
    EXPECT_EQ(p.parse("T255 L64 A"), note(expected_pitch(9, 3), 255, 64));
    EXPECT_EQ(p.parse("T255 L64 A").size(), 1u);
}

TEST(MusicString, SettingsPersistBetweenStrings) {
    MusicPlayer p;
    p.parse("O2 L8 T200");
    EXPECT_EQ(p.parse("G"), note(expected_pitch(7, 2), 200, 8));
    EXPECT_EQ(p.octave(), 2);
    EXPECT_EQ(p.tempo(), 200);
}

TEST(MusicString, BlanksAndLowerCaseAreAccepted) {
    MusicPlayer p;
    EXPECT_EQ(p.parse("  o 3  l 50 t 120 c  "), (std::vector<SpeakerEntry>{{523, 14}, {0, 2}}));
    EXPECT_TRUE(p.parse("").empty());
}

TEST(MusicString, OutOfRangeAndUnknownCommandsAreIllegal) {
    const char* bad[] = {"O7", "O", "L0", "L65", "T31", "T256", "P0", "P65", "X", "N5", "MB", "C8", "C.",
                         "O99999999999999999999", "L", "T", "P", "H", "@", "C++"};
    for (const char* music : bad) {
        MusicPlayer p;
        EXPECT_THROW(p.parse(music), svc::IllegalFunctionCall) << music;
    }
    const char* good[] = {"O0", "O6", "L1", "L64", "T32", "T255", "P1", "P64", "><"};
    for (const char* music : good) {
        MusicPlayer p;
        EXPECT_NO_THROW(p.parse(music)) << music;
    }
}

}  // namespace
