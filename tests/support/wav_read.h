// Test support: WAV files of the speaker read back, and the notes in them
// found and measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Reads a 16-bit PCM WAV file; fails the test when it cannot.
Wav read_wav(const std::string& path);

// A stretch of sound: samples [begin, end) that are not all zero, with
// fewer than `gap` zero samples in a row inside it.
struct Sounding {
    std::size_t begin, end;
};
std::vector<Sounding> soundings(const std::vector<std::int16_t>& samples, std::size_t gap = 100);

// The pitch of a stretch from its zero crossings, interpolated between
// samples, leaving out `edge` samples at each end (the ramps). 0 when fewer
// than two crossings are left.
double crossing_hz(const std::vector<std::int16_t>& samples, Sounding s, int rate, std::size_t edge = 100);

// The frequency, in steps of 0.25 Hz within [low, high], where the stretch's
// discrete Fourier transform (Hann window) is strongest.
double spectrum_peak_hz(const std::vector<std::int16_t>& samples, Sounding s, int rate, double low, double high);

}  // namespace testing_support
