// The border fill against a plain reference: random pictures of lines,
// boxes and circles in a few colours, filled from random points, must get
// exactly the pixels a plain walk over 4-neighbours paints.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kit/backend.h"
#include "core/raster.h"

namespace {

using svc::at;
using svc::LineKind;
using svc::Raster;

// The result is row by row, width times height bytes, so pixel (x, y) is at y * width + x, the
// index reference_fill uses too. The visual page is copied from the frame in one go, and another
// page is read pixel by pixel.
std::vector<std::uint8_t> page_of(const Raster& r, int page) {
    if (page == r.visual_page()) {
        svc::Frame f = r.frame();
        return {f.pixels.begin(), f.pixels.end()};
    }
    std::vector<std::uint8_t> out(std::size_t(r.width() * r.height()));
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) out[std::size_t(y * r.width() + x)] = r.pixel(page, x, y);
    return out;
}

void reference_fill(std::vector<std::uint8_t>& px, int w, int h, int sx, int sy, std::uint8_t paint,
                    std::uint8_t border) {
    // A start outside the page or on a border pixel paints nothing.
    if (sx < 0 || sy < 0 || sx >= w || sy >= h || px[std::size_t(sy * w + sx)] == border) return;
    // Marks what has been queued, since colour can't tell: a pixel may hold the paint colour
    // before the walk gets there, and must still be walked through.
    std::vector<std::uint8_t> seen(px.size(), 0);
    std::vector<std::pair<int, int>> todo{{sx, sy}};
    seen[std::size_t(sy * w + sx)] = 1;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // Painting during the walk is harmless even when paint equals border, as the pixels
        // changed here are already in `seen` and are not tested again.
        px[std::size_t(y * w + x)] = paint;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
            std::size_t i = std::size_t(n[1] * w + n[0]);
            if (seen[i] || px[i] == border) continue;
            // Marked when pushed, not when popped, so that a pixel with several open neighbours is
            // stacked once.
            seen[i] = 1;
            todo.push_back({n[0], n[1]});
        }
    }
}

void random_picture(Raster& r, std::mt19937& rng, int shapes) {
    // Ends and centres may lie up to 20 pixels off the page, so shapes are also cut by its edges.
    std::uniform_int_distribution<int> colour(0, 5), kind(0, 3), x(-20, r.width() + 20), y(-20, r.height() + 20),
        radius(1, 200);
    for (int i = 0; i < shapes; ++i) {
        int c = colour(rng);
        switch (kind(rng)) {
        case 0: r.line(at(x(rng), y(rng)), at(x(rng), y(rng)), c, LineKind::line); break;
        case 1: r.line(at(x(rng), y(rng)), at(x(rng), y(rng)), c, LineKind::box); break;
        case 2: r.line(at(x(rng), y(rng)), at(x(rng), y(rng)), c, LineKind::filled_box); break;
        default: r.circle(at(x(rng), y(rng)), radius(rng), c); break;
        }
    }
}

}  // namespace

TEST(FillReference, RandomPicturesOfBothModes) {
    // The fixed seed makes a failing round repeat; one generator serves all rounds, so an added
    // draw changes every later picture.
    std::mt19937 rng(20261221);
    for (int mode : {9, 12}) {
        for (int round = 0; round < 60; ++round) {
            Raster r(256);
            r.set_mode(mode, 0, 0, 0);
            // From 5 shapes up to 44 in round 39, then from 5 again.
            random_picture(r, rng, 5 + round % 40);
            // Starts reach two pixels beyond each edge, where a fill must change nothing.
            std::uniform_int_distribution<int> colour(0, 5), x(-2, r.width() + 1), y(-2, r.height() + 1);
            // The fills pile up on one picture, so later ones meet the paint of earlier ones.
            for (int fill = 0; fill < 3; ++fill) {
                int sx = x(rng), sy = y(rng);
                std::uint8_t paint = std::uint8_t(colour(rng)), border = std::uint8_t(colour(rng));
                // Taken before r.fill, so both fills start from the same pixels.
                std::vector<std::uint8_t> want = page_of(r, 0);
                reference_fill(want, r.width(), r.height(), sx, sy, paint, border);
                r.fill(at(sx, sy), paint, border);
                ASSERT_EQ(page_of(r, 0), want) << "mode " << mode << " round " << round << " fill " << fill << " from ("
                                               << sx << ", " << sy << ") paint " << int(paint) << " border "
                                               << int(border);
            }
        }
    }
}

// Runs of open and closed pixels that start and end on every position
// within an eight-pixel step, at both ends of a row.
TEST(FillReference, StripesAtEveryOffset) {
    for (int offset = 0; offset < 16; ++offset) {
        for (int gap = 1; gap < 12; ++gap) {
            Raster r(256);
            r.set_mode(12, 0, 0, 0);
            // Upright stripes in the border colour with `gap` open pixels between them. Their tops
            // vary from row 0 to 39, so the fill can pass over some: at x = 1 the stripe starts at
            // row 7, below the start row 5.
            for (int x = offset; x < r.width(); x += gap + 1)
                r.line(at(x, (x * 7) % 40), at(x, r.height() - 1 - (x * 3) % 40), 4, LineKind::line);
            // Colour 3 is neither paint nor border, so the fill must paint over this line.
            r.line(at(0, 20 + offset), at(639, 20 + offset), 3, LineKind::line);
            // A border row keeps each fill to the rows above it.
            r.line(at(0, 60), at(639, 60), 4, LineKind::line);
            // A start may be on a stripe: with offset 0, the one at x = 0 begins at row 0, so
            // nothing is painted.
            for (int start_x : {0, offset, 639 - offset, 639}) {
                std::vector<std::uint8_t> want = page_of(r, 0);
                reference_fill(want, r.width(), r.height(), start_x, 5, 2, 4);
                r.fill(at(start_x, 5), 2, 4);
                ASSERT_EQ(page_of(r, 0), want) << "offset " << offset << " gap " << gap << " start " << start_x;
            }
        }
    }
}

// Filling with the border colour of an earlier fill, and filling twice.
TEST(FillReference, RefillAndPaintEqualToBorder) {
    Raster r(256);
    r.set_mode(9, 0, 1, 1);
    r.set_window(-320, -240, 320, 240, true);
    r.circle(at(0, 0), 96, 4);
    // Drawn after the circle and reaching past its radius, 100 against 96, so its 15 replaces the
    // 4 where they cross and opens the border there.
    r.line(at(0, 0), at(100, 0), 15, LineKind::line);
    std::vector<std::uint8_t> want = page_of(r, 1);
    // The reference takes pixels, not window coordinates: the window's (0, 0) falls at 319.5,
    // 174.5 and is pixel (320, 174).
    reference_fill(want, 640, 350, 320, 174, 4, 4);
    r.fill(at(0, 0), 4, 4);
    ASSERT_EQ(page_of(r, 1), want);
    // Goes on from the first fill's result, now with 15 as the border, so the 4 that bounded and
    // painted before must be painted over.
    reference_fill(want, 640, 350, 0, 0, 7, 15);
    r.fill(at(-320, -240), 7, 15);
    EXPECT_EQ(page_of(r, 1), want);
}
