// The capture pictures every backend saves: the frame at 4:3 in the one
// fixed size through the window's scaler, and the raw picture one to one
// as a scripted snap shows it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "kit/capture.h"
#include "kit/colour.h"

namespace {

using svc::RgbPicture;

using Rgb8 = std::array<std::uint8_t, 3>;

Rgb8 at(const RgbPicture& p, int x, int y) {
    std::size_t i = (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3;
    return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// A frame of `w` x `h` whose pixel (x, y) is colour(x, y), on a palette
// where every colour number shows a register of its own.
struct TestFrame {
    std::vector<std::uint8_t> pixels;
    svc::Frame frame;

    template <class Colour>
    TestFrame(int w, int h, Colour colour) : pixels(std::size_t(w) * std::size_t(h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = colour(x, y);
        frame.width = w;
        frame.height = h;
        frame.pixels = pixels;
        for (std::size_t c = 0; c < 16; ++c)
            frame.colours[c] = {std::uint8_t(c * 4), std::uint8_t(63 - c * 3), std::uint8_t((c * 23) % 64)};
    }

    Rgb8 shown(int x, int y) const {
        return svc::colours8(frame)[pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)]];
    }
};

std::uint8_t noise(int x, int y) { return std::uint8_t((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 7 & 15); }

TEST(CapturePicture, ModeTwelveIsEachPixelDoubledExactly) {
    TestFrame f(640, 480, noise);
    RgbPicture p = svc::capture_picture(f.frame);
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 960);
    ASSERT_EQ(p.rgb.size(), 1280u * 960u * 3u);
    long wrong = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x) wrong += at(p, x, y) != f.shown(x / 2, y / 2);
    EXPECT_EQ(wrong, 0) << "pixels that are not their mode pixel's colour";
}

// 350 lines reach 960 through whole rows and, between them, at most one
// row blending its two neighbours: a column of one colour stays that
// colour from top to bottom, and columns are doubled exactly.
TEST(CapturePicture, ModeNineIsFourToThreeAndAColumnOfOneColourStaysOneColour) {
    TestFrame f(640, 350, [](int x, int) { return std::uint8_t((x * 7 / 3) & 15); });
    RgbPicture p = svc::capture_picture(f.frame);
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 960);
    long wrong = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x) wrong += at(p, x, y) != f.shown(x / 2, 0);
    EXPECT_EQ(wrong, 0) << "pixels off their column's colour";
}

TEST(CapturePicture, ModeNineRowsAreSharpWithOneBlendAtMostBetweenTwo) {
    // Rows of alternating black and white: a blend shows as a grey.
    TestFrame f(640, 350, [](int, int y) { return std::uint8_t(y % 2 ? 15 : 0); });
    f.frame.colours[0] = {0, 0, 0};
    f.frame.colours[15] = {63, 63, 63};
    RgbPicture p = svc::capture_picture(f.frame);
    ASSERT_EQ(p.height, 960);
    int whole = 0, blended = 0, run_of_blends = 0, longest_blends = 0;
    std::set<int> row_values;
    for (int y = 0; y < 960; ++y) {
        Rgb8 c = at(p, 0, y);
        ASSERT_EQ(c[0], c[1]);
        ASSERT_EQ(c[1], c[2]);
        for (int x = 1; x < 1280; ++x) ASSERT_EQ(at(p, x, y), c) << "row " << y << " is not one colour";
        bool is_whole = c[0] == 0 || c[0] == 255;
        whole += is_whole;
        blended += !is_whole;
        run_of_blends = is_whole ? 0 : run_of_blends + 1;
        longest_blends = std::max(longest_blends, run_of_blends);
    }
    EXPECT_EQ(at(p, 0, 0), (Rgb8{0, 0, 0}));
    EXPECT_EQ(at(p, 0, 959), (Rgb8{255, 255, 255}));
    EXPECT_LE(longest_blends, 1);
    EXPECT_GE(whole, blended * 2) << whole << " whole rows, " << blended << " blended";
}

// The raw picture is the frame one to one on the run's colour scale, as
// a scripted run's snap writes it.
struct RawCase {
    int width, height;
};

class RawPicture : public testing::TestWithParam<RawCase> {};

TEST_P(RawPicture, IsTheSnapsPixels) {
    TestFrame f(GetParam().width, GetParam().height, noise);
    RgbPicture p = svc::raw_picture(f.frame);
    ASSERT_EQ(p.width, GetParam().width);
    ASSERT_EQ(p.height, GetParam().height);
    long wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) wrong += at(p, x, y) != f.shown(x, y);
    EXPECT_EQ(wrong, 0);
    // And the fixed size whatever the mode.
    RgbPicture c = svc::capture_picture(f.frame);
    EXPECT_EQ(c.width, svc::capture_width);
    EXPECT_EQ(c.height, svc::capture_height);
}

INSTANTIATE_TEST_SUITE_P(Modes, RawPicture, testing::Values(RawCase{640, 480}, RawCase{640, 350}, RawCase{320, 200}),
                         [](const testing::TestParamInfo<RawCase>& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

TEST(CapturePicture, NoFrameGivesNoPicture) {
    svc::Frame none;
    EXPECT_EQ(svc::capture_picture(none).width, 0);
    EXPECT_TRUE(svc::raw_picture(none).rgb.empty());
    std::vector<std::uint8_t> short_pixels(10);
    svc::Frame cut;
    cut.width = 640;
    cut.height = 480;
    cut.pixels = short_pixels;
    EXPECT_TRUE(svc::capture_picture(cut).rgb.empty());
    EXPECT_TRUE(svc::raw_picture(cut).rgb.empty());
}

}  // namespace
