// The kit's video timeline on its own: each picture handed is the capture
// picture of the frame shown, from the moment it was shown, with the part
// that changed; a frame that changes nothing costs nothing; the speaker's
// samples up to a picture come before it and run to the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/capture.h"
#include "kit/video_timeline.h"

namespace {

using svc::Frame;
using svc::Rect;
using svc::Rgb;

// What a sink was handed: each picture's pixels, part and start, and the
// samples handed before it.
struct Handed {
    std::vector<std::uint32_t> pixels;
    Rect changed;
    double start;
    std::size_t samples_before;
};

class Recording : public svc::VideoSink {
public:
    void picture(const svc::VideoPicture& p) override {
        EXPECT_FALSE(ended) << "a picture after the end";
        pictures.push_back({std::vector<std::uint32_t>(p.pixels, p.pixels + std::size_t(p.width) * p.height),
                            p.changed, p.start, samples_count});
    }
    void samples(const float*, std::size_t count) override {
        EXPECT_FALSE(ended) << "samples after the end";
        samples_count += count;
    }
    void end(double time) override {
        EXPECT_FALSE(ended) << "a second end";
        ended = true;
        end_time = time;
    }

    std::vector<Handed> pictures;
    std::size_t samples_count = 0;
    bool ended = false;
    double end_time = -1;
};

// A frame of the services: colour numbers, the palette, the part changed.
struct Shown {
    int width, height;
    bool text = false;
    std::vector<std::uint8_t> pixels;
    std::array<Rgb, 16> colours{};
    Rect changed;
    Frame frame() const {
        Frame f;
        f.width = width;
        f.height = height;
        f.text_mode = text;
        f.pixels = pixels;
        f.colours = colours;
        f.changed = changed;
        return f;
    }
};

std::array<Rgb, 16> palette() {
    std::array<Rgb, 16> c{};
    for (int i = 0; i < 16; ++i) c[std::size_t(i)] = {std::uint8_t(i * 4), std::uint8_t(63 - i * 4), std::uint8_t(i * 2)};
    return c;
}

Shown blank(int width, int height) {
    return {width, height, false, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 1), palette(),
            {0, 0, width, height}};
}

// A line of colour `c` one pixel high from (x, y), `length` long.
void draw_line(Shown& s, int x, int y, int length, std::uint8_t c) {
    for (int i = 0; i < length; ++i) s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x + i)] = c;
    s.changed = svc::united(s.changed, Rect{x, y, length, 1});
}

// The capture picture of `s` as 0x00RRGGBB.
std::vector<std::uint32_t> captured(const Shown& s) {
    svc::RgbPicture p = svc::capture_picture(s.frame());
    std::vector<std::uint32_t> out(std::size_t(p.width) * std::size_t(p.height));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint32_t(p.rgb[3 * i]) << 16 | std::uint32_t(p.rgb[3 * i + 1]) << 8 | p.rgb[3 * i + 2];
    return out;
}

// Where two pictures differ, as the smallest rectangle.
Rect difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    Rect r;
    for (int y = 0; y < svc::capture_height; ++y)
        for (int x = 0; x < svc::capture_width; ++x) {
            std::size_t i = std::size_t(y) * svc::capture_width + std::size_t(x);
            if (a[i] != b[i]) r = svc::united(r, Rect{x, y, 1, 1});
        }
    return r;
}

const std::vector<std::uint32_t> black(std::size_t(svc::capture_width) * svc::capture_height, 0);

TEST(VideoTimeline, EachPictureIsTheCaptureOfItsFrameWithTheChangedPart) {
    Recording sink;
    svc::VideoTimeline timeline(sink);
    // Mode 9's size: its lines reach the picture through the sharp scaling's blends.
    Shown s = blank(640, 350);
    timeline.show(s.frame(), 0);
    std::vector<std::vector<std::uint32_t>> expected = {captured(s)};
    struct Step {
        int x, y, length;
        std::uint8_t colour;
        double at;
    };
    for (const Step& step : {Step{10, 20, 100, 4, 1.0 / 60}, Step{300, 174, 1, 15, 5.0 / 60}, Step{639, 349, 1, 2, 0.5},
                             Step{0, 0, 640, 7, 0.75}}) {
        s.changed = {};
        draw_line(s, step.x, step.y, step.length, step.colour);
        timeline.show(s.frame(), step.at);
        expected.push_back(captured(s));
    }
    timeline.finish(1.0);
    ASSERT_EQ(sink.pictures.size(), expected.size());
    EXPECT_EQ(sink.pictures[0].changed, (Rect{0, 0, svc::capture_width, svc::capture_height}));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_TRUE(sink.pictures[i].pixels == expected[i]) << "not the frame's capture picture";
        if (i > 0) {
            EXPECT_EQ(sink.pictures[i].changed, difference(expected[i - 1], expected[i]));
        }
    }
    EXPECT_DOUBLE_EQ(sink.pictures[2].start, 5.0 / 60);
    EXPECT_DOUBLE_EQ(sink.end_time, 1.0);
}

TEST(VideoTimeline, AFrameThatChangesNoPixelOfThePictureCostsNothing) {
    Recording sink;
    svc::VideoTimeline timeline(sink);
    Shown s = blank(640, 480);
    timeline.show(s.frame(), 0);
    // Colour 9 is nowhere on the screen: a new colour for it changes nothing.
    s.colours[9] = {63, 63, 63};
    s.changed = {};
    timeline.show(s.frame(), 1.0 / 60);
    // Drawn again as it was.
    s.changed = {0, 0, 640, 480};
    timeline.show(s.frame(), 2.0 / 60);
    // The colour on the screen: every pixel changes.
    s.colours[1] = {63, 0, 0};
    s.changed = {};
    timeline.show(s.frame(), 3.0 / 60);
    timeline.finish(0.1);
    ASSERT_EQ(sink.pictures.size(), 2u);
    EXPECT_DOUBLE_EQ(sink.pictures[1].start, 3.0 / 60);
    EXPECT_EQ(sink.pictures[1].changed, (Rect{0, 0, svc::capture_width, svc::capture_height}));
    EXPECT_TRUE(sink.pictures[1].pixels == captured(s));
}

TEST(VideoTimeline, TheScreenIsBlankUntilTheFirstFrame) {
    struct Case {
        const char* name;
        double first_frame;  // negative: none shown
        std::size_t pictures;
    };
    for (const Case& c : {Case{"a frame at once", 0, 1}, Case{"a frame later", 0.5, 2}, Case{"no frame", -1, 1}}) {
        SCOPED_TRACE(c.name);
        Recording sink;
        svc::VideoTimeline timeline(sink);
        Shown s = blank(640, 480);
        if (c.first_frame >= 0) timeline.show(s.frame(), c.first_frame);
        timeline.finish(1.0);
        ASSERT_EQ(sink.pictures.size(), c.pictures);
        EXPECT_EQ(sink.pictures[0].start, 0);
        EXPECT_EQ(sink.pictures[0].changed, (Rect{0, 0, svc::capture_width, svc::capture_height}));
        if (c.first_frame != 0) {
            EXPECT_TRUE(sink.pictures[0].pixels == black) << "the blank screen first";
        }
        if (c.first_frame >= 0) {
            EXPECT_TRUE(sink.pictures.back().pixels == captured(s));
        }
        EXPECT_EQ(timeline.pictures(), long(c.pictures));
    }
}

TEST(VideoTimeline, AModeChangeIsAWholeNewPicture) {
    Recording sink;
    svc::VideoTimeline timeline(sink);
    Shown clock = blank(640, 350), fader = blank(640, 480);
    draw_line(clock, 5, 5, 50, 3);
    timeline.show(clock.frame(), 0);
    timeline.show(fader.frame(), 0.25);
    timeline.finish(0.5);
    ASSERT_EQ(sink.pictures.size(), 2u);
    EXPECT_TRUE(sink.pictures[1].pixels == captured(fader));
    EXPECT_EQ(sink.pictures[1].changed, difference(captured(clock), captured(fader)));
}

TEST(VideoTimeline, TheSpeakersSamplesComeUpToEachPictureAndRunToTheEnd) {
    Recording sink;
    svc::VideoTimeline timeline(sink);
    Shown s = blank(640, 480);
    timeline.show(s.frame(), 0);
    timeline.sound({0.1, 440, 100}, 0.1);
    for (int i = 1; i <= 30; ++i) {
        s.changed = {};
        draw_line(s, i, i, 10, std::uint8_t(i % 16));
        timeline.show(s.frame(), i / 60.0);
    }
    timeline.finish(1.0);
    for (const Handed& h : sink.pictures)
        EXPECT_GE(h.samples_before, std::size_t(std::llround(h.start * svc::SpeakerRender::rate)))
            << "the picture at " << h.start << " s came before its samples";
    // The tone still sounds at the end: its ramp follows, 2 ms at most.
    EXPECT_GE(sink.samples_count, std::size_t(svc::SpeakerRender::rate));
    EXPECT_LE(sink.samples_count, std::size_t(svc::SpeakerRender::rate * 1.002) + 1);
}

}  // namespace

// A video started while a tone sounds takes the rest of it, in its place:
// after the rest's first ramp, its samples are those of the tone rendered
// whole from the start, shifted by when the video began; and a tone that
// has ended gives nothing.
TEST(VideoTimelineSound, AVideoStartedInsideAToneTakesItsRestInItsPlace) {
    using svc::SpeakerRender;
    const svc::Tone tone{0.1, 440, 40};  // 0.1 s to about 0.21 s
    const double from = 0.15;
    std::vector<float> whole, rest;
    SpeakerRender a([&](const float* s, std::size_t n) { whole.insert(whole.end(), s, s + n); });
    a.sound(tone, 0);
    a.advance(0.4);
    SpeakerRender b([&](const float* s, std::size_t n) { rest.insert(rest.end(), s, s + n); });
    b.sound_rest({tone.start - from, tone.hz, tone.units}, 0);
    b.advance(0.4 - from);

    const std::size_t shift = std::size_t(SpeakerRender::sample(from));
    ASSERT_EQ(rest.size() + shift, whole.size());
    const std::size_t ramp = 480, end = std::size_t(SpeakerRender::sample(tone.end())) - shift;
    EXPECT_NE(rest[ramp + 10], 0.0f) << "it sounds from the start of the video";
    for (std::size_t i = ramp; i < rest.size(); ++i) ASSERT_EQ(rest[i], whole[i + shift]) << "sample " << i;
    for (std::size_t i = end + ramp; i < rest.size(); ++i) ASSERT_EQ(rest[i], 0.0f) << "it ends with the tone";

    std::vector<float> after;
    SpeakerRender c([&](const float* s, std::size_t n) { after.insert(after.end(), s, s + n); });
    c.sound_rest({tone.start - 0.3, tone.hz, tone.units}, 0);
    c.advance(0.1);
    for (float s : after) ASSERT_EQ(s, 0.0f) << "a tone that has ended sounds nothing";
}
