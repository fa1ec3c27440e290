// Test support: reading WAV files and measuring the notes they hold.
#include "wav_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

// Turns a WAV file with a fixed 44-byte header into signed samples and measures the pitch of what
// sounds in them. read_wav takes its header fields and samples through le, which joins
// little-endian bytes from the last to the first. soundings then cuts the samples into stretches,
// and crossing_hz and spectrum_peak_hz each measure one stretch of that same vector.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    // The cast keeps bytes above 0x7F from being sign-extended: 44 AC gives 0xAC44, 44100.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

}  // namespace

Wav read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b{std::istreambuf_iterator<char>(in), {}};
    Wav w;
    // compare returns nonzero on a mismatch. The size test comes first, so the header reads below
    // stay inside the string; a file with another chunk before "data" is refused.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data")) {
        ADD_FAILURE() << "not a WAV file as written: " << path << " (" << b.size() << " bytes)";
        return w;
    }
    EXPECT_EQ(le(b, 4, 4), b.size() - 8) << "RIFF length of " << path;
    EXPECT_EQ(le(b, 20, 2), 1u) << "PCM";
    w.channels = int(le(b, 22, 2));
    w.rate = int(le(b, 24, 4));
    w.bits = int(le(b, 34, 2));
    std::uint32_t data = le(b, 40, 4);
    EXPECT_EQ(data, b.size() - 44) << "data length of " << path;
    // The bound leaves out an odd last byte. The cast restores the sign: FF FF becomes -1.
    for (std::size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(std::int16_t(le(b, i, 2)));
    return w;
}

std::vector<Sounding> soundings(const std::vector<std::int16_t>& samples, std::size_t gap) {
    std::vector<Sounding> out;
    std::size_t i = 0, n = samples.size();
    while (i < n) {
        while (i < n && samples[i] == 0) ++i;
        if (i == n) break;
        std::size_t begin = i, last = i;
        while (i < n && i - last < gap) {
            if (samples[i] != 0) last = i;
            ++i;
        }
        // The end is one past the last nonzero sample, so the silence that closed the stretch is
        // not part of it.
        out.push_back({begin, last + 1});
        i = last + 1;
    }
    return out;
}

double crossing_hz(const std::vector<std::int16_t>& samples, Sounding s, int rate, std::size_t edge) {
    std::vector<double> at;
    for (std::size_t i = s.begin + edge + 1; i + edge < s.end; ++i) {
        double a = samples[i - 1], b = samples[i];
        // Zero counts as positive, so the two signs differ and a - b cannot be 0. With a = -1 and
        // b = 3 the crossing lies 0.25 of a sample after i - 1.
        if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) at.push_back(double(i - 1) + a / (a - b));
    }
    // One crossing spans no time. Five crossings over 200 samples at 44100 Hz are two periods,
    // hence 441 Hz.
    if (at.size() < 2) return 0;
    // Two crossings to a period.
    return double(at.size() - 1) / 2 / (at.back() - at.front()) * rate;
}

double spectrum_peak_hz(const std::vector<std::int16_t>& samples, Sounding s, int rate, double low, double high) {
    const double pi = std::acos(-1.0);
    std::vector<double> v(samples.begin() + std::ptrdiff_t(s.begin), samples.begin() + std::ptrdiff_t(s.end));
    double n = double(v.size());
    // The Hann window fades the stretch's ends towards zero, so that its cut edges spread less
    // power into other frequencies.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] *= 0.5 - 0.5 * std::cos(2 * pi * double(i) / n);
    // The power at one frequency, by Goertzel's recurrence.
    auto power = [&](double hz) {
        double c = 2 * std::cos(2 * pi * hz / rate), s1 = 0, s2 = 0;
        for (double x : v) {
            double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    // A quarter of a bin apart over the range, then 0.1 Hz apart around the best.
    double step = rate / n / 4, best_hz = low, best = -1;
    // best and best_hz carry over from the coarse scan to the fine one. On equal power the
    // frequency found first stays.
    auto scan = [&](double from, double to, double by) {
        for (double hz = from; hz <= to; hz += by)
            if (double p = power(hz); p > best) {
                best = p;
                best_hz = hz;
            }
    };
    scan(low, high, step);
    double centre = best_hz;
    // Looks one coarse step to each side, clamped to the caller's range. For 4410 samples at 44100
    // Hz a bin is 10 Hz and the step 2.5 Hz.
    scan(std::max(low, centre - step), std::min(high, centre + step), 0.1);
    return best_hz;
}

}  // namespace testing_support
