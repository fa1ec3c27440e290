// mondel's notes rendered into a WAV on a scripted run (SESTICA_WAV): each
// at its pitch, place and length, the full-buffer beep, and the same file
// from every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "piano_run.h"
#include "wav_read.h"

namespace {

using namespace piano_test;
using testing_support::RunResult;
using testing_support::Sounding;
using testing_support::Wav;

constexpr int rate = 48000;

// A scripted run of mondel that also renders its sound into sound.wav.
RunResult run_with_sound(const std::string& script, const std::string& name) {
    setenv("SESTICA_WAV", "sound.wav", 1);
    RunResult r = testing_support::run_scripted("mondel", script, name);
    unsetenv("SESTICA_WAV");
    return r;
}

std::string sound_path(const RunResult& r) { return r.folder + "/sound.wav"; }

TEST(PianoSound, EveryNoteSoundsAtItsPitchPlaceAndLength) {
    // The octave from C to C2 at the start, then down to the lowest
    // octave and up to the highest, where C2 sounds the C of the C key.
    Keys play = {"q", "2", "w", "3", "e", "r", "5", "t", "6", "y", "7", "u", "i", "z", "z", "z",
                 "q", "y", "x", "x", "x", "x", "x", "x", "x", "q", "u", "i", "Esc"};
    RunResult run = run_with_sound(piano_script(usual_assignment(), play, 1.0, 0.3), "sound-notes");
    ASSERT_EQ(run.status, 0) << run.error_output;
    std::vector<int> expected = {pitch(C, 3), pitch(Cis, 3), pitch(D, 3), pitch(Es, 3), pitch(E, 3),
                                 pitch(F, 3), pitch(Fis, 3), pitch(G, 3), pitch(Gis, 3), pitch(A, 3),
                                 pitch(B, 3), pitch(H, 3),   pitch(C, 4), pitch(C, 0),   pitch(A, 0),
                                 pitch(C, 6), pitch(H, 6),   pitch(C, 6)};
    ASSERT_EQ(tones(run), expected);

    Wav wav = testing_support::read_wav(sound_path(run));
    EXPECT_EQ(wav.rate, rate);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    // The file runs from time 0 to the end of the run.
    double end = time_of(run, "exit");
    EXPECT_NEAR(double(wav.samples.size()) / rate, end, 0.003);

    auto traced = run.lines("tone ");
    auto heard = testing_support::soundings(wav.samples);
    ASSERT_EQ(heard.size(), traced.size()) << "one stretch of sound for each traced tone, nothing else";
    const double length = note_units * 7 / 8 * sound_unit * rate;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i) + " at " + std::to_string(traced[i].time) + " s, " +
                     std::to_string(expected[i]) + " Hz");
        Sounding s = heard[i];
        // The trace gives times to the millisecond.
        EXPECT_NEAR(double(s.begin) / rate, traced[i].time, 0.0006);
        // Its first and last samples are the ramps' zeros and near-zeros.
        EXPECT_NEAR(double(s.end - s.begin), length, 3.0);
        double hz = expected[i];
        // Crossings interpolated between samples lose a little at the
        // highest notes, six samples to a period.
        EXPECT_NEAR(testing_support::crossing_hz(wav.samples, s, rate), hz, std::max(0.5, hz * 2e-4));
        EXPECT_NEAR(testing_support::spectrum_peak_hz(wav.samples, s, rate, hz / 1.4, hz * 1.4), hz,
                    std::max(2.0, hz * 0.002));
    }
}

TEST(PianoSound, TwoRunsWriteTheSameFile) {
    std::string script = piano_script(usual_assignment(), {"q", "t", "x", "i", "z", "z", "e", "Esc"}, 0.7, 0.23);
    RunResult first = run_with_sound(script, "sound-same-1");
    RunResult second = run_with_sound(script, "sound-same-2");
    ASSERT_EQ(first.status, 0) << first.error_output;
    ASSERT_EQ(second.status, 0) << second.error_output;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    std::string a = bytes(sound_path(first)), b = bytes(sound_path(second));
    EXPECT_GT(a.size(), 44u + 2 * rate);
    EXPECT_EQ(testing_support::soundings(testing_support::read_wav(sound_path(first)).samples).size(), 4u);
    EXPECT_TRUE(a == b) << "the two runs' files differ";
}

TEST(PianoSound, KeysPastAFullBufferBeepAsTheSoundCardPlaysThem) {
    // Twenty keys at once: fifteen answer the prompts, five are dropped,
    // each with the BIOS's beep; given together, the five sound as one
    // beep of a tenth of a second, as the sound card plays them.
    Keys twenty = usual_assignment();
    for (const char* k : {"a", "b", "c", "d", "f"}) twenty.push_back(k);
    RunResult run = run_with_sound(piano_script(twenty, {"q", "Esc"}, 2.0), "sound-beeps");
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(run.lines("beep").size(), 5u);
    Wav wav = testing_support::read_wav(sound_path(run));
    auto heard = testing_support::soundings(wav.samples);
    ASSERT_EQ(heard.size(), 2u) << "the beep, then the C";
    // Sample 0 is the beep's first zero.
    EXPECT_LE(heard[0].begin, 1u);
    EXPECT_NEAR(double(heard[0].end), rate / 10, 3.0);
    EXPECT_NEAR(testing_support::crossing_hz(wav.samples, heard[0], rate), 896, 0.5);
    EXPECT_NEAR(testing_support::crossing_hz(wav.samples, heard[1], rate), pitch(C, 3), 0.5);
}

TEST(PianoSound, AnUnwritableSoundFileStopsTheRunAtOnce) {
    setenv("SESTICA_WAV", "no/such/folder/sound.wav", 1);
    RunResult run = testing_support::run_scripted("mondel", "at 1 stop\n", "sound-unwritable");
    unsetenv("SESTICA_WAV");
    EXPECT_EQ(run.status, 6);  // as a trace that cannot be written
    EXPECT_NE(run.error_output.find("cannot write the sound"), std::string::npos) << run.error_output;
}

}  // namespace
