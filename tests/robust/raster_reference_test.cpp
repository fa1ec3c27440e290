// Lines, circles and text against plain references: random pictures must
// get exactly the pixels of a walk that tests every pixel against the
// screen, of circle outlines made afresh point by point, and of glyphs
// expanded bit by bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "core/raster.h"

namespace {

using svc::at;
using svc::LineKind;
using svc::Raster;

// A page as the reference draws on it.
struct Page {
    int width, height;
    std::vector<std::uint8_t> pixels;

    void set(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[std::size_t(y * width + x)] = c;
    }
};

// The shown page.
Page shown(const Raster& r) {
    svc::Frame f = r.frame();
    return {f.width, f.height, {f.pixels.begin(), f.pixels.end()}};
}

// Bresenham's walk from one end point to the other, both included.
void reference_line(Page& p, int x0, int y0, int x1, int y1, std::uint8_t c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        p.set(x0, y0, c);
        if (x0 == x1 && y0 == y1) return;
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

int round_even(double v) { return int(std::nearbyint(v)); }

// The outline as the union of a scan by columns and a scan by rows, with
// semi-axes a and b in pixels.
void reference_circle(Page& p, int cx, int cy, double a, double b, std::uint8_t c) {
    int ra = round_even(a), rb = round_even(b);
    if (ra == 0 || rb == 0) {
        for (int dx = -ra; dx <= ra; ++dx) p.set(cx + dx, cy, c);
        for (int dy = -rb; dy <= rb; ++dy) p.set(cx, cy + dy, c);
        return;
    }
    for (int dx = -ra; dx <= ra; ++dx) {
        int dy = round_even(b * std::sqrt(std::max(0.0, 1.0 - (dx / a) * (dx / a))));
        p.set(cx + dx, cy - dy, c);
        p.set(cx + dx, cy + dy, c);
    }
    for (int dy = -rb; dy <= rb; ++dy) {
        int dx = round_even(a * std::sqrt(std::max(0.0, 1.0 - (dy / b) * (dy / b))));
        p.set(cx - dx, cy + dy, c);
        p.set(cx + dx, cy + dy, c);
    }
}

void expect_same(const Page& got, const Page& want, const std::string& what) {
    ASSERT_EQ(got.pixels.size(), want.pixels.size()) << what;
    if (got.pixels == want.pixels) return;
    for (std::size_t i = 0; i < got.pixels.size(); ++i)
        ASSERT_EQ(int(got.pixels[i]), int(want.pixels[i]))
            << what << ": first difference at (" << i % std::size_t(got.width) << ", " << i / std::size_t(got.width)
            << ")";
}

TEST(LineReference, RandomLinesOnAndOffTheScreen) {
    std::mt19937 rng(20261222);
    for (int mode : {9, 12}) {
        Raster r(256);
        r.set_mode(mode, 0, 0, 0);
        Page want = shown(r);
        // Most lines inside the screen, some with an end or both outside.
        std::uniform_int_distribution<int> inside_x(0, r.width() - 1), inside_y(0, r.height() - 1),
            outside_x(-300, r.width() + 300), outside_y(-300, r.height() + 300), colour(1, 15), kind(0, 3);
        for (int i = 0; i < 3000; ++i) {
            bool out = kind(rng) == 0;
            int x0 = out ? outside_x(rng) : inside_x(rng), y0 = out ? outside_y(rng) : inside_y(rng);
            int x1 = inside_x(rng), y1 = inside_y(rng);
            auto c = std::uint8_t(colour(rng));
            r.line(at(x0, y0), at(x1, y1), c, LineKind::line);
            reference_line(want, x0, y0, x1, y1, c);
            if (i % 20 == 19)  // a wrong pixel of the last 20 lines shows
                expect_same(shown(r), want,
                        "mode " + std::to_string(mode) + " lines up to " + std::to_string(i) + ", the last (" +
                                std::to_string(x0) + ", " + std::to_string(y0) + ") to (" + std::to_string(x1) + ", " +
                                std::to_string(y1) + ")");
        }
    }
}

// Every extent up to 40 pixels either way, in every direction, from a
// point in the middle and from the corners, where the walk meets the edges.
TEST(LineReference, EveryShortExtentInEveryDirection) {
    Raster r(256);
    r.set_mode(12, 0, 0, 0);
    const int starts[][2] = {{320, 240}, {0, 0}, {639, 479}, {0, 479}, {639, 0}};
    for (const auto& s : starts) {
        for (int dx = -40; dx <= 40; ++dx) {
            r.clear();
            Page want = shown(r);
            for (int dy = -40; dy <= 40; ++dy) {
                auto c = std::uint8_t(1 + (dx + 40 + dy + 40) % 15);
                r.line(at(s[0], s[1]), at(s[0] + dx, s[1] + dy), c, LineKind::line);
                reference_line(want, s[0], s[1], s[0] + dx, s[1] + dy, c);
            }
            expect_same(shown(r), want,
                        "from (" + std::to_string(s[0]) + ", " + std::to_string(s[1]) + ") dx " + std::to_string(dx));
        }
    }
}

TEST(CircleReference, RandomCirclesOfBothModes) {
    std::mt19937 rng(1222);
    for (int mode : {9, 12}) {
        Raster r(256);
        r.set_mode(mode, 0, 0, 0);
        Page want = shown(r);
        double aspect = mode == 9 ? 187.0 / 256.0 : 1.0;
        std::uniform_int_distribution<int> x(-100, r.width() + 100), y(-100, r.height() + 100), colour(1, 15);
        std::uniform_real_distribution<double> radius(0, 400);
        for (int i = 0; i < 1500; ++i) {
            int cx = x(rng), cy = y(rng);
            // Now and then a radius seen before, so kept shapes are drawn again.
            double rad = i % 5 == 0 ? double(i % 7) * 12.5 : radius(rng);
            auto c = std::uint8_t(colour(rng));
            r.circle(at(cx, cy), rad, c);
            reference_circle(want, cx, cy, rad, rad * aspect, c);
            if (i % 10 == 9)  // a wrong pixel of the last 10 circles shows
                expect_same(shown(r), want,
                        "mode " + std::to_string(mode) + " circles up to " + std::to_string(i) + ", the last at (" +
                                std::to_string(cx) + ", " + std::to_string(cy) + ") radius " + std::to_string(rad));
        }
    }
}

// The same circles under the clock's world window, after a mode change
// that keeps the shapes drawn before it.
TEST(CircleReference, WorldWindowAndModeChanges) {
    Raster r(256);
    for (int mode : {12, 9, 12}) {
        r.set_mode(mode, 0, 0, 0);
        r.set_window(-320, -240, 320, 240, true);
        Page want = shown(r);
        double aspect = mode == 9 ? 187.0 / 256.0 : 1.0;
        int cx = 320, cy = mode == 9 ? 174 : 240;  // 319.5 and 174.5 or 239.5, to even
        for (double rad : {3.0, 94.0, 96.0, 100.0, 125.0, 127.0, 129.0}) {
            r.circle(at(0, 0), rad, 15);
            double a = rad * 639 / 640;
            reference_circle(want, cx, cy, a, a * aspect, 15);
        }
        expect_same(shown(r), want, "mode " + std::to_string(mode));
    }
}

TEST(TextReference, EveryCharacterInBothCellHeights) {
    for (int mode : {9, 12}) {
        Raster r(256);
        r.set_mode(mode, 0, 0, 0);
        int cell = mode == 9 ? 14 : 16;
        Page want = shown(r);
        // All 256 bytes, 80 to a row, from row 2 on; the cells fill with
        // colour 15 on 0 exactly where the glyph's bits are set.
        std::string text;
        for (int b = 0; b < 256; ++b) text += char(b);
        r.locate(2, 1);
        r.print(text);
        for (int b = 0; b < 256; ++b) {
            int row = 1 + b / 80, column = b % 80;
            const std::uint8_t* bits = mode == 9 ? svc::glyphs_8x14[b] : svc::glyphs_8x16[b];
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < 8; ++x)
                    want.set(column * 8 + x, row * cell + y, (bits[y] & (0x80 >> x)) ? 15 : 0);
        }
        expect_same(shown(r), want, "mode " + std::to_string(mode));
    }
}

}  // namespace
