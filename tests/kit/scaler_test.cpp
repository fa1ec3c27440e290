// The presenter's pixels against a plain two-pass reference of the same
// look: the frame enlarged by whole factors with nearest pixels, then
// brought down to the picture's size with linear filtering. Whole scales
// agree exactly; fractional ones within 1 of 255 per channel, the rounding
// of the one-pass blend's 8-bit weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kit/colour.h"
#include "kit/kept_frame.h"
#include "kit/scaler.h"
#include "kit/view.h"

namespace {

using svc::Rect;
using svc::Scaler;

struct Image {
    int w = 0, h = 0;
    std::vector<std::array<double, 3>> rgb;
};

std::array<std::uint32_t, 16> default_colours() {
    const int vga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                            {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::array<std::uint32_t, 16> c{};
    for (int i = 0; i < 16; ++i)
        c[std::size_t(i)] = 0xFF000000u | std::uint32_t(svc::component8(vga[i][0])) << 16 |
                            std::uint32_t(svc::component8(vga[i][1])) << 8 | svc::component8(vga[i][2]);
    return c;
}

// A frame of every colour next to every other: seeded noise, with solid
// boxes so that runs of one colour meet too.
std::vector<std::uint8_t> test_frame(int w, int h, unsigned seed) {
    std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h));
    unsigned s = seed;
    for (auto& v : p) {
        s = s * 1103515245u + 12345u;
        v = std::uint8_t((s >> 16) & 15);
    }
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 3; x < w / 2; ++x) p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 14;
    return p;
}

// Bands of 1 to 5 equal rows, and the bands' rows repeating further down:
// rows the scaler copies instead of drawing again.
std::vector<std::uint8_t> banded_frame(int w, int h) {
    std::vector<std::uint8_t> p = test_frame(w, 6, 3), out;
    for (int y = 0, band = 0; y < h; ++band)
        for (int k = 0; k <= band % 5 && y < h; ++k, ++y)
            out.insert(out.end(), p.begin() + std::ptrdiff_t(band % 6) * w, p.begin() + std::ptrdiff_t(band % 6 + 1) * w);
    return out;
}

// A clock's kind of picture: black, with a ring, spokes and scattered
// dots, so that most of each row equals the rows beside it and the rows
// differ only at a few places.
std::vector<std::uint8_t> sparse_frame(int w, int h) {
    std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h), 0);
    auto put = [&](int x, int y, int c) {
        if (x >= 0 && x < w && y >= 0 && y < h) p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(c);
    };
    for (int a = 0; a < 3600; ++a) {
        double t = a * 3.14159265358979 / 1800;
        put(w / 2 + int(std::lround(0.4 * h * std::cos(t))), h / 2 + int(std::lround(0.4 * h * std::sin(t))), 14);
        if (a % 300 < 100) {
            double r = (a % 100) / 100.0 * 0.35 * h;
            put(w / 2 + int(std::lround(r * std::cos(t))), h / 2 + int(std::lround(r * std::sin(t))), 1 + a % 15);
        }
    }
    for (int i = 0; i < 60; ++i) put((i * 97) % w, (i * 31) % h, 15 - i % 7);
    return p;
}

// The colours as a window's pixels hold them, with no alpha: black is 0.
std::array<std::uint32_t, 16> window_colours() {
    auto c = default_colours();
    for (auto& v : c) v &= 0xFFFFFFu;
    return c;
}

// Linear filtering of one axis as a graphics card does it: output i samples
// at (i + 0.5) * in / out - 0.5, clamped to the edge pixels.
void linear_tap(int i, int in, int out, int& a, int& b, double& f) {
    double u = (i + 0.5) * in / out - 0.5;
    u = std::clamp(u, 0.0, double(in - 1));
    a = int(std::floor(u));
    b = std::min(a + 1, in - 1);
    f = u - a;
}

// The two passes of the renderer: nearest-pixel enlargement to the
// prescaled size, then linear filtering down to out_w x out_h.
Image two_pass(const std::vector<std::uint8_t>& frame, int fw, int fh, const std::array<std::uint32_t, 16>& colours,
               int out_w, int out_h) {
    svc::Scaling s = svc::scaling_for(Rect{0, 0, out_w, out_h}, fw, fh);
    int pw = s.direct ? out_w : s.prescale_w, ph = s.direct ? out_h : s.prescale_h;
    auto channel = [&](int c, int k) { return double((colours[std::size_t(c)] >> (16 - 8 * k)) & 0xFF); };
    Image big{pw, ph, std::vector<std::array<double, 3>>(std::size_t(pw) * std::size_t(ph))};
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            int c = frame[std::size_t(y * fh / ph) * std::size_t(fw) + std::size_t(x * fw / pw)];
            for (int k = 0; k < 3; ++k) big.rgb[std::size_t(y) * std::size_t(pw) + std::size_t(x)][std::size_t(k)] =
                channel(c, k);
        }
    if (s.direct) return big;
    Image out{out_w, out_h, std::vector<std::array<double, 3>>(std::size_t(out_w) * std::size_t(out_h))};
    for (int y = 0; y < out_h; ++y) {
        int y0, y1;
        double fy;
        linear_tap(y, ph, out_h, y0, y1, fy);
        for (int x = 0; x < out_w; ++x) {
            int x0, x1;
            double fx;
            linear_tap(x, pw, out_w, x0, x1, fx);
            auto at = [&](int xx, int yy) { return big.rgb[std::size_t(yy) * std::size_t(pw) + std::size_t(xx)]; };
            for (std::size_t k = 0; k < 3; ++k) {
                double top = at(x0, y0)[k] * (1 - fx) + at(x1, y0)[k] * fx;
                double bottom = at(x0, y1)[k] * (1 - fx) + at(x1, y1)[k] * fx;
                out.rgb[std::size_t(y) * std::size_t(out_w) + std::size_t(x)][k] = std::round(top * (1 - fy) + bottom * fy);
            }
        }
    }
    return out;
}

std::vector<std::uint32_t> one_pass(Scaler& scaler, const std::vector<std::uint8_t>& frame, int fw, int fh,
                                    const std::array<std::uint32_t, 16>& colours, int out_w, int out_h) {
    std::vector<std::uint32_t> out(std::size_t(out_w) * std::size_t(out_h), 0);
    scaler.layout(fw, fh, out_w, out_h);
    Rect drawn = scaler.draw(frame.data(), colours, Rect{0, 0, fw, fh}, out.data(), out_w);
    EXPECT_EQ(drawn, (Rect{0, 0, out_w, out_h})) << "a whole frame draws the whole picture";
    return out;
}

// The largest difference of any channel of any pixel.
int largest_difference(const Image& want, const std::vector<std::uint32_t>& got, int& at_x, int& at_y) {
    int worst = 0;
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x)
            for (int k = 0; k < 3; ++k) {
                int g = int((got[std::size_t(y) * std::size_t(want.w) + std::size_t(x)] >> (16 - 8 * k)) & 0xFF);
                int w = int(want.rgb[std::size_t(y) * std::size_t(want.w) + std::size_t(x)][std::size_t(k)]);
                if (std::abs(g - w) > worst) {
                    worst = std::abs(g - w);
                    at_x = x;
                    at_y = y;
                }
            }
    return worst;
}

struct SizeCase {
    const char* name;
    int frame_w, frame_h, out_w, out_h;
    int tolerance;  // per channel, of 255
};
std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.name; }

class ScalerLook : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ScalerLook, MatchesTheTwoPassPicture) {
    const SizeCase& c = GetParam();
    for (const auto& colours : {default_colours(), window_colours()})
        for (const char* kind : {"noise", "banded", "sparse"}) {
            std::string k = kind;
            auto frame = k == "banded"   ? banded_frame(c.frame_w, c.frame_h)
                         : k == "sparse" ? sparse_frame(c.frame_w, c.frame_h)
                                         : test_frame(c.frame_w, c.frame_h, 7);
            Scaler scaler;
            auto got = one_pass(scaler, frame, c.frame_w, c.frame_h, colours, c.out_w, c.out_h);
            Image want = two_pass(frame, c.frame_w, c.frame_h, colours, c.out_w, c.out_h);
            int x = 0, y = 0;
            int worst = largest_difference(want, got, x, y);
            EXPECT_LE(worst, c.tolerance) << kind << " frame, black " << std::hex << colours[0] << std::dec
                                          << ", worst at output pixel " << x << "," << y;
        }
}

// Drawing only what a changed rectangle reaches, over the picture before,
// gives the same pixels as drawing the new frame whole.
TEST_P(ScalerLook, AChangedRectangleRedrawsAllItReaches) {
    const SizeCase& c = GetParam();
    auto colours = default_colours();
    auto before = test_frame(c.frame_w, c.frame_h, 7);
    auto after = before;
    const Rect boxes[] = {{0, 0, 1, 1}, {c.frame_w - 1, c.frame_h - 1, 1, 1}, {101, 57, 13, 9}};
    for (const Rect& b : boxes)
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) {
                auto& p = after[std::size_t(y) * std::size_t(c.frame_w) + std::size_t(x)];
                p = std::uint8_t((p + 5) & 15);
            }
    Scaler scaler;
    for (const Rect& b : boxes) {
        auto frame = before;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) {
                std::size_t i = std::size_t(y) * std::size_t(c.frame_w) + std::size_t(x);
                frame[i] = after[i];
            }
        Rect changed = svc::changed_area(before, frame, c.frame_w, c.frame_h);
        EXPECT_EQ(changed, b);
        auto out = one_pass(scaler, before, c.frame_w, c.frame_h, colours, c.out_w, c.out_h);
        Rect drawn = scaler.draw(frame.data(), colours, changed, out.data(), c.out_w);
        auto whole = one_pass(scaler, frame, c.frame_w, c.frame_h, colours, c.out_w, c.out_h);
        EXPECT_EQ(out, whole) << "box at " << b.x << "," << b.y;
        // The drawn part is about the box's size on the screen, not more.
        EXPECT_LE(drawn.w, (b.w * c.out_w + c.frame_w - 1) / c.frame_w + 2);
        EXPECT_LE(drawn.h, (b.h * c.out_h + c.frame_h - 1) / c.frame_h + 2);
    }
}

// A changed part's pixels land inside the rectangle the draw returns and
// nowhere else, whichever rows of the part blend (each source row alone,
// so that the last row drawn is in turn shown alone, blended, or followed
// by a row that shows the part's lower row alone).
TEST_P(ScalerLook, WritesNothingOutsideTheRectangleItReturns) {
    const SizeCase& c = GetParam();
    auto colours = default_colours();
    auto frame = test_frame(c.frame_w, c.frame_h, 5);
    Scaler scaler;
    scaler.layout(c.frame_w, c.frame_h, c.out_w, c.out_h);
    constexpr std::uint32_t untouched = 0x12345678u;  // no pixel of the colour table
    for (int row = 0; row < c.frame_h; row += 7) {
        std::vector<std::uint32_t> out(std::size_t(c.out_w) * std::size_t(c.out_h), untouched);
        Rect part{c.frame_w / 4, row, c.frame_w / 3, 1};
        Rect drawn = scaler.draw(frame.data(), colours, part, out.data(), c.out_w);
        ASSERT_GT(drawn.w, 0);
        for (int y = 0; y < c.out_h; ++y)
            for (int x = 0; x < c.out_w; ++x) {
                bool inside = x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y && y < drawn.y + drawn.h;
                std::uint32_t v = out[std::size_t(y) * std::size_t(c.out_w) + std::size_t(x)];
                if (inside == (v == untouched))
                    FAIL() << "source row " << row << ": output pixel " << x << "," << y
                           << (inside ? " inside the drawn rectangle was not written" : " outside it was written");
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalerLook,
                         ::testing::Values(SizeCase{"mode12_1x", 640, 480, 640, 480, 0},
                                           SizeCase{"mode12_2x", 640, 480, 1280, 960, 0},
                                           SizeCase{"mode12_1440x1080", 640, 480, 1440, 1080, 1},
                                           SizeCase{"mode12_777x555", 640, 480, 777, 555, 1},
                                           SizeCase{"mode9_1280x960", 640, 350, 1280, 960, 1},
                                           SizeCase{"mode9_1440x1080", 640, 350, 1440, 1080, 1},
                                           SizeCase{"mode9_777x555", 640, 350, 777, 555, 1},
                                           SizeCase{"mode12_smaller_400x300", 640, 480, 400, 300, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScalerTaps, WholeFactorsNeverBlend) {
    for (int factor : {1, 2, 3}) {
        auto taps = Scaler::taps(640, factor, 640 * factor);
        for (std::size_t x = 0; x < taps.size(); ++x) {
            ASSERT_EQ(taps[x].w, 0u) << "factor " << factor << " column " << x;
            ASSERT_EQ(taps[x].a, int(x) / factor);
        }
    }
}

TEST(ScalerTaps, OnlyEdgesBlendAtAFractionalScale) {
    // 640 columns to 1440: enlarged 3 times to 1920 and sampled every 4/3 of
    // an enlarged pixel, so one sample in three falls between two enlarged
    // pixels of different source pixels.
    auto taps = Scaler::taps(640, 3, 1440);
    int blended = 0;
    for (std::size_t x = 0; x < taps.size(); ++x) {
        blended += taps[x].w != 0;
        if (x > 0) {
            EXPECT_LE(taps[x - 1].a, taps[x].a) << "columns keep their order";
        }
    }
    EXPECT_EQ(blended, 480);
    EXPECT_EQ(taps.front().a, 0);
    EXPECT_EQ(taps.back().a, 639);
}

TEST(ChangedArea, IsTheBoundingBoxOfTheDifferences) {
    std::vector<std::uint8_t> a(64 * 32, 3), b = a;
    EXPECT_EQ(svc::changed_area(a, b, 64, 32), Rect{});
    b[5 * 64 + 60] = 4;
    b[20 * 64 + 2] = 4;
    EXPECT_EQ(svc::changed_area(a, b, 64, 32), (Rect{2, 5, 59, 16}));
    EXPECT_EQ(svc::changed_area(a, b, 64, 33), Rect{}) << "too few pixels for the size";
}

}  // namespace
