// The speaker's synthesis: band-limited tones on their samples, ramps at
// their edges, one voice for notes and the beep, the level of a volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/settings.h"
#include "kit/speaker.h"

namespace {

using namespace svc;

constexpr int rate = 48000;

std::vector<float> render(Speaker& s, int count) {
    std::vector<float> out(std::size_t(count), 1.0f);
    s.render(out.data(), count);
    return out;
}

// Magnitude of `hz` in `x`, normalised so a sine of amplitude a gives a.
double magnitude(const std::vector<float>& x, double hz) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += double(x[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / rate);
    return 2 * std::abs(sum) / double(x.size());
}

TEST(Speaker, SilenceIsExactlyZero) {
    Speaker s(rate, 0.5f);
    auto out = render(s, 4096);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(s.idle());
}

TEST(Speaker, ToneSoundsExactlyItsSamplesAndItsPitch) {
    Speaker s(rate, 0.5f);
    s.play(1000, 1730, std::make_shared<SquareTable>(523, rate));
    auto out = render(s, 6000);
    for (long i = 0; i < 6000; ++i)
        if (i < 1000 || i >= 1000 + 1730) {
            ASSERT_EQ(out[std::size_t(i)], 0.0f) << "sound outside the tone at " << i;
        }
    // It sounds up to its very edges (inside the ramps).
    auto loudest = [&](long from, long to) {
        float m = 0;
        for (long i = from; i < to; ++i) m = std::max(m, std::fabs(out[std::size_t(i)]));
        return m;
    };
    EXPECT_GT(loudest(1000, 1100), 0.3f);
    EXPECT_GT(loudest(2630, 2730), 0.3f);
    std::vector<float> body(out.begin() + 1100, out.begin() + 2600);
    EXPECT_NEAR(magnitude(body, 523), 0.5 * 4 / M_PI, 0.05);
    EXPECT_LT(magnitude(body, 2 * 523), 0.02) << "a square wave has no even harmonics";
    EXPECT_TRUE(s.idle());
}

TEST(Speaker, HighNotesDoNotFoldBackBelowNyquist) {
    // B of octave 6: the fifth harmonic, 39510 Hz, would alias to 8490 Hz.
    Speaker s(rate, 0.5f);
    s.play(0, rate, std::make_shared<SquareTable>(7902, rate));
    auto out = render(s, rate);
    std::vector<float> body(out.begin() + 2000, out.begin() + 2000 + 9600);
    double fundamental = magnitude(body, 7902);
    EXPECT_GT(fundamental, 0.5);
    EXPECT_LT(magnitude(body, 48000 - 5 * 7902), fundamental * 0.01);
    EXPECT_LT(magnitude(body, 7 * 7902 - 48000), fundamental * 0.01);
}

TEST(Speaker, EdgesRampWithoutClicks) {
    Speaker s(rate, 0.5f);
    s.play(100, 2000, std::make_shared<SquareTable>(440, rate));
    s.play(2100, 2000, std::make_shared<SquareTable>(880, rate));
    auto out = render(s, 5000);
    auto loudest = [&](long from, long to) {
        float m = 0;
        for (long i = from; i < to; ++i) m = std::max(m, std::fabs(out[std::size_t(i)]));
        return m;
    };
    // Full level inside; the first and last half millisecond of each tone
    // only fade in or out, where a hard edge would jump to full level.
    EXPECT_GT(loudest(1000, 1500), 0.55f);
    EXPECT_GT(loudest(3000, 3500), 0.55f);
    for (long edge : {100L, 2100L})
        EXPECT_LT(loudest(edge, edge + 24), 0.12f) << "start at " << edge;
    for (long edge : {2100L, 4100L})
        EXPECT_LT(loudest(edge - 24, edge), 0.12f) << "end at " << edge;
}

TEST(Speaker, LateToneKeepsItsEndAndSilenceStopsWithinARamp) {
    Speaker s(rate, 0.5f);
    render(s, 1000);
    s.play(500, 1000, std::make_shared<SquareTable>(440, rate));  // ends at 1500
    auto out = render(s, 1000);
    EXPECT_NE(out[10], 0.0f);
    EXPECT_EQ(out[500], 0.0f);
    s.play(2000, 48000, std::make_shared<SquareTable>(440, rate));
    s.play(60000, 1000, std::make_shared<SquareTable>(660, rate));
    render(s, 1200);
    s.silence();
    auto after = render(s, 48000 * 2);
    for (std::size_t i = std::size_t(s.ramp()); i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f) << i;
    EXPECT_TRUE(s.idle());
}

TEST(Speaker, VolumeGivesTheLevel) {
    struct Case {
        int volume;
        float level;
    };
    for (Case c : {Case{default_volume, 0.2f}, Case{0, 0.0f}, Case{100, 0.8f}, Case{50, 0.4f}, Case{250, 0.8f},
                   Case{-3, 0.0f}})
        EXPECT_FLOAT_EQ(level_for_volume(c.volume), c.level) << c.volume;
}

// The speaker's one voice: beeps and notes in any overlap. Times in ms.
struct VoiceEvent {
    bool beep;
    int start_ms, length_ms, hz;
};

// What is heard around a moment: one pitch alone, or silence (hz 0).
struct Heard {
    int at_ms, hz;
};

struct VoiceCase {
    const char* name;
    std::vector<VoiceEvent> events;
    std::vector<Heard> heard;
};

void PrintTo(const VoiceCase& c, std::ostream* out) { *out << c.name; }

// Magnitude of `hz` in the 30 ms of `x` centred on `at_ms`, Hann-windowed,
// normalised so a sine of amplitude a gives a.
double magnitude_at(const std::vector<float>& x, int at_ms, double hz) {
    long from = long(at_ms - 15) * rate / 1000, n = 30L * rate / 1000;
    std::complex<double> sum = 0;
    double weights = 0;
    for (long i = 0; i < n; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
        sum += w * double(x[std::size_t(from + i)]) * std::polar(1.0, -2 * M_PI * hz * double(i) / rate);
        weights += w;
    }
    return 2 * std::abs(sum) / weights;
}

class SpeakerVoice : public testing::TestWithParam<VoiceCase> {};

// The case's sound from sample 0 to a second past its last event, at
// `level`; `peak` becomes the loudest any one of its tones can be.
std::vector<float> sound_of(const VoiceCase& c, float level, float& peak) {
    Speaker s(rate, level);
    std::vector<float> all;
    peak = 0;
    for (const VoiceEvent& e : c.events) {
        auto wave = std::make_shared<SquareTable>(e.hz, rate);
        peak = std::max(peak, level * wave->peak());
        std::int64_t start = std::int64_t(e.start_ms) * rate / 1000, length = std::int64_t(e.length_ms) * rate / 1000;
        // Each arrives as the backend hands it over: when its start comes.
        if (start > s.position()) {
            auto part = render(s, int(start - s.position()));
            all.insert(all.end(), part.begin(), part.end());
        }
        if (e.beep)
            s.beep(start, length, wave);
        else
            s.play(start, length, wave);
    }
    auto rest = render(s, rate);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

TEST_P(SpeakerVoice, NeverExceedsOneTonesPeakAtAnyVolume) {
    const VoiceCase& c = GetParam();
    for (int volume : {0, 1, 25, 50, 75, 100}) {
        float level = level_for_volume(volume), peak = 0;
        std::vector<float> all = sound_of(c, level, peak);
        float loudest = 0;
        for (float v : all) loudest = std::max(loudest, std::fabs(v));
        EXPECT_LE(loudest, peak * 1.0001f) << "volume " << volume;
        EXPECT_LT(loudest, 1.0f) << "volume " << volume << ": past full scale";
    }
}

TEST_P(SpeakerVoice, SoundsOneThingAtATime) {
    const VoiceCase& c = GetParam();
    float level = level_for_volume(default_volume), peak = 0;
    std::vector<float> all = sound_of(c, level, peak);
    for (const Heard& h : c.heard) {
        if (h.hz == 0) {
            long from = long(h.at_ms - 15) * rate / 1000, to = long(h.at_ms + 15) * rate / 1000;
            for (long i = from; i < to; ++i)
                ASSERT_EQ(all[std::size_t(i)], 0.0f) << "sound at " << i * 1000 / rate << " ms";
            continue;
        }
        EXPECT_NEAR(magnitude_at(all, h.at_ms, h.hz), level * 4 / M_PI, 0.1 * level)
            << h.hz << " Hz at " << h.at_ms << " ms";
        for (const VoiceEvent& e : c.events) {
            if (e.hz == h.hz) continue;
            EXPECT_LT(magnitude_at(all, h.at_ms, e.hz), 0.05 * level) << e.hz << " Hz heard at " << h.at_ms << " ms";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerVoice,
    testing::Values(
        VoiceCase{"beep_alone", {{true, 0, 100, beep_hz}}, {{50, beep_hz}, {130, 0}}},
        // A held key on a full buffer: one unbroken beep until 100 ms after the last.
        VoiceCase{"beeps_on_beeps",
                  {{true, 0, 100, beep_hz}, {true, 30, 100, beep_hz}, {true, 60, 100, beep_hz}},
                  {{50, beep_hz}, {100, beep_hz}, {140, beep_hz}, {190, 0}}},
        VoiceCase{"beep_over_a_note",
                  {{false, 0, 300, 523}, {true, 100, 100, beep_hz}},
                  {{50, 523}, {150, beep_hz}, {250, 523}, {330, 0}}},
        VoiceCase{"note_starting_under_a_beep",
                  {{true, 0, 100, beep_hz}, {false, 40, 200, 523}},
                  {{50, beep_hz}, {160, 523}, {270, 0}}},
        VoiceCase{"beeps_over_a_note_and_its_follower",
                  {{false, 0, 100, 523}, {true, 50, 100, beep_hz}, {true, 90, 100, beep_hz}, {false, 100, 200, 659}},
                  {{30, 523}, {100, beep_hz}, {170, beep_hz}, {250, 659}}},
        VoiceCase{"note_placed_over_the_last", {{false, 0, 200, 523}, {false, 100, 200, 659}},
                  {{50, 523}, {150, 659}, {250, 659}, {330, 0}}}),
    [](const testing::TestParamInfo<VoiceCase>& i) { return std::string(i.param.name); });

}  // namespace
