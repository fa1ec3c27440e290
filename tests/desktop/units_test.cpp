// The desktop backend's device-free parts: speaker synthesis, picture
// placement and pointer mapping, BIOS key texts, capture files. The
// pointer's rules, which the page shares, are tested in tests/core.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>
#include <unistd.h>

#include "files/safe_file.h"
#include "kit/settings.h"
#include "files/wav_stream.h"
#include "desktop/time_source.h"
#include "kit/tone_placement.h"
#include "kit/keyboard.h"
#include "kit/speaker.h"
#include "kit/view.h"

namespace {

using namespace svc;
using namespace svc::desktop;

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

// ------------------------------------------------------------ speaker

TEST(DesktopSpeaker, SilenceIsExactlyZero) {
    Speaker s(rate, 0.5f);
    auto out = render(s, 4096);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(s.idle());
}

TEST(DesktopSpeaker, ToneSoundsExactlyItsSamplesAndItsPitch) {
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

TEST(DesktopSpeaker, HighNotesDoNotFoldBackBelowNyquist) {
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

TEST(DesktopSpeaker, EdgesRampWithoutClicks) {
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

TEST(DesktopSpeaker, LateToneKeepsItsEndAndSilenceStopsWithinARamp) {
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

TEST(DesktopSpeaker, VolumeGivesTheLevel) {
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

class DesktopVoice : public testing::TestWithParam<VoiceCase> {};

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

TEST_P(DesktopVoice, NeverExceedsOneTonesPeakAtAnyVolume) {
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

TEST_P(DesktopVoice, SoundsOneThingAtATime) {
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

constexpr int beep_hz = 896;

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopVoice,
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

// ------------------------------------------------------------ view

TEST(DesktopView, PictureIsFourToThreeCentredOrSquarePixels) {
    struct Case {
        int ow, oh, fw, fh;
        bool square;
        Rect expected;
    };
    for (Case c : {
             Case{640, 480, 640, 480, false, {0, 0, 640, 480}},
             Case{640, 480, 640, 350, false, {0, 0, 640, 480}},
             Case{1920, 1080, 640, 350, false, {240, 0, 1440, 1080}},
             Case{800, 1000, 640, 480, false, {0, 200, 800, 600}},
             Case{640, 480, 640, 350, true, {0, 65, 640, 350}},
             Case{1280, 960, 640, 350, true, {0, 130, 1280, 700}},
         }) {
        EXPECT_EQ(picture_rect(c.ow, c.oh, c.fw, c.fh, c.square), c.expected) << c.ow << "x" << c.oh;
    }
}

TEST(DesktopView, WholeMultiplesGoDirectOthersArePrescaledPastTheirSize) {
    Scaling twice = scaling_for({0, 0, 1280, 960}, 640, 480);
    EXPECT_TRUE(twice.direct);
    // Mode 9 at 4:3: the width is whole, the 350 lines go to 480.
    Scaling mode9 = scaling_for({0, 0, 640, 480}, 640, 350);
    EXPECT_FALSE(mode9.direct);
    EXPECT_EQ(mode9.prescale_w, 640);
    EXPECT_EQ(mode9.prescale_h, 700);
    Scaling odd = scaling_for({0, 0, 1000, 750}, 640, 480);
    EXPECT_FALSE(odd.direct);
    EXPECT_EQ(odd.prescale_w, 1280);
    EXPECT_EQ(odd.prescale_h, 960);
}

TEST(DesktopView, PointerMapsToModePixelsClampedAtTheBars) {
    Rect r = picture_rect(1920, 1080, 640, 350, false);  // 240..1679 across
    EXPECT_EQ(pixel_at(r, 640, 350, 240, 0), (Pixel{0, 0}));
    EXPECT_EQ(pixel_at(r, 640, 350, 1679.5, 1079.5), (Pixel{639, 349}));
    EXPECT_EQ(pixel_at(r, 640, 350, 10, 500), (Pixel{0, 162}));       // left bar
    EXPECT_EQ(pixel_at(r, 640, 350, 1900, 500), (Pixel{639, 162}));   // right bar
    EXPECT_EQ(pixel_at(r, 640, 350, 960, 540), (Pixel{320, 175}));
    EXPECT_TRUE(over_picture(r, 240, 0));
    EXPECT_FALSE(over_picture(r, 239, 0));
    EXPECT_FALSE(over_picture(r, 1680, 10));
}

TEST(DesktopView, DefaultWindowIsTheLargestWholeMultipleThatFits) {
    EXPECT_EQ(window_multiple(1024, 768), 1);
    EXPECT_EQ(window_multiple(1920, 1050), 2);
    EXPECT_EQ(window_multiple(3840, 2100), 4);
    EXPECT_EQ(window_multiple(2560, 1400), 2);
    EXPECT_EQ(window_multiple(600, 400), 1);
}

// ------------------------------------------------------------ tone placement

// At 48000 Hz a sound unit is 123.58 samples. Times in milliseconds.
struct PlacementStep {
    enum What { anchor, tone, chained, beep, break_chain } what;
    double at_ms = 0;            // anchor: the time its sample is heard; tone: its start
    std::int64_t sample = 0;     // anchor: the sample; tone, chained, beep: the floor
    int units = 0;               // tone, chained
    SampleSpan placed{};         // tone, chained, beep
};

struct PlacementCase {
    const char* name;
    std::vector<PlacementStep> steps;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class DesktopPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(DesktopPlacement, PutsEachToneWhereItsTimeFalls) {
    TonePlacement placement(rate);
    Tone last;
    for (const PlacementStep& s : GetParam().steps) {
        switch (s.what) {
        case PlacementStep::anchor: placement.anchor(s.sample, s.at_ms / 1000); break;
        case PlacementStep::break_chain: placement.break_chain(); break;
        case PlacementStep::beep: EXPECT_EQ(placement.beep(s.sample), s.placed); break;
        case PlacementStep::tone:
        case PlacementStep::chained: {
            Tone t{s.what == PlacementStep::chained ? last.end() : s.at_ms / 1000, 523, s.units};
            SampleSpan got = placement.place(t, s.sample);
            EXPECT_EQ(got.start, s.placed.start) << "tone at " << t.start * 1000 << " ms";
            EXPECT_EQ(got.end, s.placed.end) << "tone at " << t.start * 1000 << " ms";
            last = t;
            break;
        }
        }
    }
}

using S = PlacementStep;

// Each ends where its count of units from the chain's start ends, never a
// sum of rounded lengths (which would end at 4800 + 1240).
std::vector<PlacementStep> ten_single_units() {
    const std::int64_t ends[] = {124, 247, 371, 494, 618, 741, 865, 989, 1112, 1236};
    std::vector<PlacementStep> v{{S::anchor, 0, 0}, {S::tone, 100, 0, 1, {4800, 4800 + ends[0]}}};
    for (int i = 1; i < 10; ++i) v.push_back({S::chained, 0, 0, 1, {4800 + ends[i - 1], 4800 + ends[i]}});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopPlacement,
    testing::Values(
        PlacementCase{"placed_by_its_time_against_the_audio_clock",
                      {{S::anchor, 1000, 48000}, {S::tone, 1100, 48000, 14, {52800, 52800 + 1730}}}},
        PlacementCase{"too_late_sounds_at_once_whole",
                      {{S::anchor, 0, 0}, {S::tone, 100, 6000, 14, {6000, 6000 + 1730}}}},
        PlacementCase{"a_follower_joins_the_chain_with_the_lengths_summed",
                      {{S::anchor, 0, 0}, {S::tone, 100, 0, 14, {4800, 6530}}, {S::chained, 0, 0, 2, {6530, 6777}}}},
        PlacementCase{"a_late_chain_moves_whole",
                      {{S::anchor, 0, 0}, {S::tone, 100, 6000, 14, {6000, 7730}}, {S::chained, 0, 0, 2, {7730, 7977}}}},
        PlacementCase{"after_a_pause_placed_by_time_again",
                      {{S::anchor, 0, 0}, {S::tone, 100, 0, 14, {4800, 6530}}, {S::anchor, 150, 7200},
                       {S::tone, 200, 7200, 14, {9600, 11330}}}},
        PlacementCase{"silence_breaks_the_chain",
                      {{S::anchor, 0, 0}, {S::tone, 100, 0, 14, {4800, 6530}}, {S::break_chain},
                       {S::anchor, 100, 5000}, {S::chained, 0, 5000, 2, {5000 + 1730, 5000 + 1977}}}},
        PlacementCase{"the_beep_is_a_tenth_from_the_floor", {{S::beep, 0, 1000, 0, {1000, 5800}}}},
        PlacementCase{"ten_single_units_end_where_ten_units_do", ten_single_units()}),
    [](const testing::TestParamInfo<PlacementCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ keys

TEST(DesktopKeys, KeyDownsGiveTheBiosKeyTexts) {
    struct Case {
        KeyPress press;
        const char* text;  // nullptr: no key text from the key-down
        int length;
    };
    auto k = [](Key key, bool shift = false, bool ctrl = false, bool alt = false) {
        KeyPress p;
        p.key = key;
        p.shift = shift;
        p.ctrl = ctrl;
        p.alt = alt;
        return p;
    };
    auto letter = [](char layout, char position, bool ctrl, bool alt) {
        KeyPress p;
        p.key = Key::letter;
        p.layout = layout;
        p.position = position;
        p.ctrl = ctrl;
        p.alt = alt;
        return p;
    };
    KeyPress digit1 = k(Key::digit, false, false, true);
    digit1.position = '1';
    KeyPress digit0 = digit1;
    digit0.position = '0';
    for (const Case& c : {
             Case{k(Key::enter), "\r", 1},
             Case{k(Key::escape), "\x1b", 1},
             Case{k(Key::backspace), "\b", 1},
             Case{k(Key::tab), "\t", 1},
             Case{k(Key::tab, true), "\0\x0f", 2},
             Case{k(Key::up), "\0H", 2},
             Case{k(Key::down), "\0P", 2},
             Case{k(Key::left), "\0K", 2},
             Case{k(Key::right), "\0M", 2},
             Case{k(Key::home), "\0G", 2},
             Case{k(Key::end), "\0O", 2},
             Case{k(Key::page_up), "\0I", 2},
             Case{k(Key::page_down), "\0Q", 2},
             Case{k(Key::insert), "\0R", 2},
             Case{k(Key::del), "\0S", 2},
             Case{k(Key::f1), "\0;", 2},
             Case{k(Key::f10), "\0D", 2},
             Case{k(Key::f11), "\0\x85", 2},
             Case{k(Key::f12, true), "\0\x88", 2},
             Case{k(Key::f1, true), "\0T", 2},
             Case{k(Key::f1, false, true), "\0^", 2},
             Case{k(Key::f1, false, false, true), "\0h", 2},
             Case{k(Key::left, false, true), "\0s", 2},
             Case{k(Key::home, false, true), "\0w", 2},
             Case{k(Key::up, false, false, true), "\0\x98", 2},
             Case{letter('c', 'c', true, false), "\x03", 1},
             Case{letter('z', 'y', true, false), "\x1a", 1},  // QWERTZ: Ctrl follows the layout
             Case{letter('z', 'y', false, true), "\0\x15", 2}, // Alt follows the key's place
             Case{letter('a', 'a', false, true), "\0\x1e", 2},
             Case{letter('m', 'm', false, true), "\0\x32", 2},
             Case{digit1, "\0\x78", 2},
             Case{digit0, "\0\x81", 2},
             Case{letter('a', 'a', false, false), nullptr, 0},  // comes as typed text
             Case{k(Key::other), nullptr, 0},
         }) {
        auto text = bios_key_text(c.press);
        if (!c.text) {
            EXPECT_FALSE(text.has_value()) << int(c.press.key);
        } else {
            ASSERT_TRUE(text.has_value()) << int(c.press.key);
            EXPECT_EQ(*text, std::string(c.text, std::size_t(c.length))) << int(c.press.key);
        }
    }
}

TEST(DesktopKeys, TypedTextBecomesCodePage852) {
    EXPECT_EQ(cp852_from_utf8("Az9 ~"), "Az9 ~");
    EXPECT_EQ(cp852_from_utf8("čćžšđ"), "\x9f\x86\xa7\xe7\xd0");
    EXPECT_EQ(cp852_from_utf8("ČĆŽŠĐ"), "\xac\x8f\xa6\xe6\xd1");
    // No such byte in the code page: that character gives nothing.
    EXPECT_EQ(cp852_from_utf8("a€b"), "ab");
    EXPECT_EQ(cp852_from_utf8("\xff"), "");
}

// ------------------------------------------------------------ captures

class DesktopCapture : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        folder_ = std::filesystem::path(tmp ? tmp : "/tmp") / ("desktop-capture-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    std::filesystem::path folder_, old_;
};

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t u32_at(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(data[at + std::size_t(i)]);
    return v;
}

// A recording written as it comes is a valid WAV at every moment: its
// header names what was there at the last fix, and the end names it all.
TEST_F(DesktopCapture, StreamedWavIsValidAtEveryFix) {
    WavStream wav;
    ASSERT_TRUE(wav.open(svc::open_trace("s.wav"), 48000));
    std::string data = file_text("s.wav");
    ASSERT_EQ(data.size(), 44u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(36, 4), "data");
    EXPECT_EQ(u32_at(data, 4), 36u);
    EXPECT_EQ(u32_at(data, 24), 48000u);
    EXPECT_EQ(u32_at(data, 40), 0u);
    std::vector<float> second(48000, 0.25f);
    ASSERT_TRUE(wav.append(second.data(), second.size()));
    ASSERT_TRUE(wav.fix_header());
    ASSERT_TRUE(wav.append(second.data(), 1000));
    // Between fixes the header names the samples of the last fix; what
    // follows them is more than it says, never less.
    data = file_text("s.wav");
    EXPECT_EQ(u32_at(data, 40), 96000u);
    EXPECT_EQ(u32_at(data, 4), 36u + 96000u);
    EXPECT_GE(data.size(), 44u + 96000u);
    EXPECT_EQ(wav.samples(), 49000u);
    ASSERT_TRUE(wav.close());
    data = file_text("s.wav");
    ASSERT_EQ(data.size(), 44u + 98000u);
    EXPECT_EQ(u32_at(data, 40), 98000u);
    EXPECT_EQ(u32_at(data, 4), 36u + 98000u);
    EXPECT_EQ(int(std::uint8_t(data[44])) | int(std::uint8_t(data[45])) << 8, 8192);  // 0.25 of 32767
    EXPECT_FALSE(wav.is_open());
}

TEST_F(DesktopCapture, StreamedWavSaysWhenItCannotWrite) {
    WavStream none;
    EXPECT_FALSE(none.open(svc::OutputFile{}, 48000));
    EXPECT_FALSE(none.append(nullptr, 0));
    WavStream full;
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The header goes to a buffer first: the flush that follows it fails.
    EXPECT_FALSE(full.open(svc::open_trace("/dev/full"), 48000));
    std::vector<float> samples(100000, 0.5f);
    EXPECT_FALSE(full.append(samples.data(), samples.size()));
    EXPECT_FALSE(full.close());
}

TEST_F(DesktopCapture, WavHoldsSixteenBitMonoSamples) {
    svc::WavStream wav;
    const float samples[] = {0.0f, 1.0f, -1.0f, 0.5f};
    ASSERT_TRUE(wav.open(svc::replace_in_folder("t.wav"), 48000) && wav.append(samples, 4) && wav.close()) << wav.error();
    std::ifstream in("t.wav", std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(data.size(), 44u + 8u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    auto u16 = [&](std::size_t at) { return int(std::uint8_t(data[at])) | int(std::uint8_t(data[at + 1])) << 8; };
    EXPECT_EQ(u16(22), 1);      // channels
    EXPECT_EQ(u16(24), 48000);  // rate, low word
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u16(46), 32767);
    EXPECT_EQ(u16(48), 32768 + 1);  // -32767
    svc::WavStream missing;
    EXPECT_FALSE(missing.open(svc::replace_in_folder("missing/folder/t.wav"), 48000) && missing.close());
}

}  // namespace

// The desktop's DOS clock follows the system's local time on every reading.
namespace clock_seam {

// A clock the test sets: the local time jumps as the system's does.
class SetTime final : public svc::desktop::TimeSource {
public:
    double mono = 0;
    svc::ClockOrigin local{2026, 3, 29, 0};
    double monotonic() override { return mono; }
    svc::ClockOrigin local_time() override { return local; }
};

struct Jump {
    const char* name;
    double mono_before, mono_after;  // the monotonic clock across the jump
    svc::ClockOrigin local_before, local_after;
    svc::ClockOrigin shown_after;    // what the DOS clock reads after it
};

std::ostream& operator<<(std::ostream& out, const Jump& j) { return out << j.name; }

class DesktopClock : public testing::TestWithParam<Jump> {};

TEST_P(DesktopClock, ReadsTheSystemsLocalTimeAfterAJump) {
    const Jump& j = GetParam();
    SetTime t;
    t.mono = j.mono_before;
    t.local = j.local_before;
    svc::ClockOrigin before = svc::desktop::dos_clock(t);
    EXPECT_EQ(before, svc::clock_of_day(j.local_before.year, j.local_before.month, j.local_before.day,
                                        double(j.local_before.hundredths) / 100));
    t.mono = j.mono_after;
    t.local = j.local_after;
    EXPECT_EQ(svc::desktop::dos_clock(t), j.shown_after);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, DesktopClock,
    testing::Values(
        // 02:00 CET becomes 03:00 CEST a second later: 03:00:01 shows as 03:00:00.98.
        Jump{"summer_time", 0, 1, {2026, 3, 29, 719999}, {2026, 3, 29, 1080100}, {2026, 3, 29, 1080098}},
        // 03:00 CEST back to 02:00 CET.
        Jump{"winter_time", 0, 1, {2026, 10, 25, 1079999}, {2026, 10, 25, 720100}, {2026, 10, 25, 720095}},
        // The clock set back by an hour.
        Jump{"set_back", 5, 6, {2026, 6, 1, 4320000}, {2026, 6, 1, 3960000}, {2026, 6, 1, 3959996}},
        // Midnight, the date moving on with it.
        Jump{"midnight", 10, 10.2, {2026, 12, 31, 8639990}, {2027, 1, 1, 10}, {2027, 1, 1, 5}},
        // A night's suspend: the monotonic clock stood still, the local one did not.
        Jump{"suspend", 100, 100.01, {2026, 12, 22, 8280000}, {2026, 12, 23, 2880000}, {2026, 12, 23, 2879996}}),
    [](const testing::TestParamInfo<Jump>& info) { return std::string(info.param.name); });

}  // namespace clock_seam
