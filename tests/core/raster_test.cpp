// The VGA raster: world window, lines and boxes, circles, the border fill,
// pages, text and the colour mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

#include "core/errors.h"
#include "core/raster.h"

namespace {

using svc::at;
using svc::LineKind;
using svc::Raster;
using svc::step;

int count(const Raster& r, int page, int colour) {
    int n = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) n += r.pixel(page, x, y) == colour;
    return n;
}

Raster mode(int m, int active = 0, int visual = 0) {
    Raster r;
    r.set_mode(m, 0, active, visual);
    return r;
}

// ---------------------------------------------------------------- world window

struct WindowCase {
    double x, y;
    int px, py;
};

TEST(WorldWindow, MapsPointsWithHalvesRoundedToEven) {
    // x -320..320, y -240..240 downward on 640x350: px = (x+320)*639/640, py = (y+240)*349/480.
    const WindowCase cases[] = {
        {0, 0, 320, 174},       // 319.5 -> 320, 174.5 -> 174: both halves go to even
        {-320, -240, 0, 0},     {320, 240, 639, 349},
        {100, 0, 419, 174},     // 419.34375
        {0, -85, 320, 113},     // 112.69...
        {0, 93, 320, 242},      // 242.1...
    };
    for (const auto& c : cases) {
        Raster r = mode(9);
        r.set_window(-320, -240, 320, 240, true);
        r.line(at(c.x, c.y), at(c.x, c.y), 15, LineKind::line);
        EXPECT_EQ(r.pixel(0, c.px, c.py), 15) << c.x << "," << c.y;
        EXPECT_EQ(count(r, 0, 15), 1) << c.x << "," << c.y;
    }
}

TEST(WorldWindow, UpwardWindowPutsLargeYAtTheTop) {
    Raster r = mode(12);
    r.set_window(0, 0, 639, 479, false);
    r.line(at(10, 479), at(10, 479), 15, LineKind::line);
    EXPECT_EQ(r.pixel(0, 10, 0), 15);
}

TEST(WorldWindow, RadiiScaleWithTheWindowWidth) {
    Raster r = mode(12);
    r.set_window(-320, -240, 320, 240, true);  // 639/640: a radius of 100 is 99.84 pixels
    r.circle(at(0, 0), 100, 15);
    // Centre (320, 240) (319.5 -> 320, 239.5 -> 240); rightmost pixel 320 + 100.
    EXPECT_EQ(r.pixel(0, 420, 240), 15);
    EXPECT_EQ(r.pixel(0, 421, 240), 0);
}

TEST(WorldWindow, ReversedCornersMirrorThePicture) {
    // px = (x - x1) * 639 / (x2 - x1): with x1 > x2 the left edge is x1.
    Raster r = mode(12);
    r.set_window(10, 0, 0, 10, true);
    r.line(at(0, 0), at(0, 0), 15, LineKind::line);
    EXPECT_EQ(r.pixel(0, 639, 0), 15);
    r.circle(at(5, 5), 5, 2);  // radius 5 of a 10-unit width: 319.5 pixels either way
    EXPECT_EQ(r.pixel(0, 320 - 320, 240), 2);
}

// A point's pixel under a window, per mode and direction: py uses H - 1,
// so the window's bottom edge is the last pixel row, not the one below it.
struct MappingCase {
    const char* name;
    int mode;
    double x1, y1, x2, y2;
    bool downward;
    double x, y;
    int px, py;
};

std::ostream& operator<<(std::ostream& os, const MappingCase& c) { return os << c.name; }

TEST(WorldWindow, MapsWithTheLastRowAndColumn) {
    const MappingCase cases[] = {
        // (100 - 25) * 479 / 100 = 359.25; with 480 it would be 360
        {"upward mode 12", 12, 0, 0, 100, 100, false, 25, 25, 160, 359},
        {"upward mode 12, bottom edge", 12, 0, 0, 100, 100, false, 0, 0, 0, 479},
        // 90 * 349 / 100 = 314.1; with 350, 315
        {"upward mode 9", 9, 0, 0, 100, 100, false, 10, 10, 64, 314},
        // (240 + 100) * 349 / 480 = 247.2; with 350, 247.9
        {"upward mode 9, the clock's window", 9, -320, -240, 320, 240, false, 0, -100, 320, 247},
        {"downward mode 12", 12, 0, 0, 100, 100, true, 25, 75, 160, 359},
        {"downward mode 9", 9, 0, 0, 100, 100, true, 10, 90, 64, 314},
        {"downward mode 9, bottom edge", 9, 0, 0, 100, 100, true, 10, 100, 64, 349},
        {"right edge", 12, -1, 0, 1, 1, true, 1, 0, 639, 0},
    };
    for (const MappingCase& c : cases) {
        Raster r = mode(c.mode);
        r.set_window(c.x1, c.y1, c.x2, c.y2, c.downward);
        r.line(at(c.x, c.y), at(c.x, c.y), 15, LineKind::line);
        EXPECT_EQ(r.pixel(0, c.px, c.py), 15) << c;
        EXPECT_EQ(count(r, 0, 15), 1) << c;
    }
}

// Relative points count in world units from the last point, also under
// a window that scales and turns y upward.
struct RelativeCase {
    const char* name;
    bool downward;
    int first_px, first_py, second_px, second_py;  // of line(at(10, 10), step(5, -2))
    int next_px, next_py;                          // of line(step(1, 1), step(0, 0)) after it
};

std::ostream& operator<<(std::ostream& os, const RelativeCase& c) { return os << c.name; }

TEST(WorldWindow, RelativePointsInWorldUnits) {
    // (0,0)-(63.9,47.9) on mode 12: ten pixels a unit either way.
    const RelativeCase cases[] = {
        {"downward", true, 100, 100, 150, 80, 160, 90},
        {"upward", false, 100, 379, 150, 399, 160, 389},
    };
    for (const RelativeCase& c : cases) {
        Raster r = mode(12);
        r.set_window(0, 0, 63.9, 47.9, c.downward);
        r.line(at(10, 10), step(5, -2), 15, LineKind::line);
        EXPECT_EQ(r.pixel(0, c.first_px, c.first_py), 15) << c;
        EXPECT_EQ(r.pixel(0, c.second_px, c.second_py), 15) << c;
        EXPECT_EQ(r.last_point(), std::make_pair(15.0, 8.0)) << c;
        r.line(step(1, 1), step(0, 0), 2, LineKind::line);
        EXPECT_EQ(r.pixel(0, c.next_px, c.next_py), 2) << c;
        EXPECT_EQ(count(r, 0, 2), 1) << c;
        // A circle and a fill take their centre and start the same way.
        r.circle(step(-1, -1), 1, 4);  // centre (15, 8): 10 pixels round the second point
        EXPECT_EQ(r.pixel(0, c.second_px + 10, c.second_py), 4) << c;
        EXPECT_EQ(r.pixel(0, c.second_px - 10, c.second_py), 4) << c;
        r.fill(step(0, 0), 6, 4);
        EXPECT_EQ(r.pixel(0, c.second_px + 3, c.second_py + 3), 6) << c;
        EXPECT_EQ(r.pixel(0, c.second_px + 12, c.second_py), 0) << c;
    }
}

TEST(WorldWindow, EmptyWindowIsIllegal) {
    Raster r = mode(12);
    EXPECT_THROW(r.set_window(1, 0, 1, 10, true), svc::IllegalFunctionCall);
}

// ---------------------------------------------------------------- lines and boxes

TEST(DrawLine, EndPointsIncludedAndLastPointIsTheSecond) {
    Raster r = mode(12);
    r.line(at(10, 20), at(30, 20), 4, LineKind::line);
    EXPECT_EQ(count(r, 0, 4), 21);
    EXPECT_EQ(r.last_point(), std::make_pair(30.0, 20.0));
}

TEST(DrawLine, DiagonalIsEightConnectedWithOnePixelPerColumn) {
    Raster r = mode(12);
    r.line(at(0, 0), at(100, 37), 2, LineKind::line);
    for (int x = 0; x <= 100; ++x) {
        int n = 0;
        for (int y = 0; y < 480; ++y) n += r.pixel(0, x, y) == 2;
        EXPECT_EQ(n, 1) << "column " << x;
    }
}

TEST(DrawLine, RelativePointsMeasureFromLastPointThenFirstPoint) {
    Raster r = mode(12);
    r.clear();  // last point to the centre (320, 240)
    r.line(step(-100, -100), step(200, 200), 15, LineKind::filled_box);
    EXPECT_EQ(count(r, 0, 15), 201 * 201);
    EXPECT_EQ(r.pixel(0, 220, 140), 15);
    EXPECT_EQ(r.pixel(0, 420, 340), 15);
    EXPECT_EQ(r.pixel(0, 219, 140), 0);
    EXPECT_EQ(r.pixel(0, 421, 340), 0);
    EXPECT_EQ(r.last_point(), std::make_pair(420.0, 340.0));
}

TEST(DrawLine, BoxOutlineIsTheFourEdges) {
    Raster r = mode(12);
    r.line(at(221, 141), at(419, 339), 7, LineKind::box);
    EXPECT_EQ(count(r, 0, 7), 2 * 199 + 2 * 197);
    EXPECT_EQ(r.pixel(0, 221, 141), 7);
    EXPECT_EQ(r.pixel(0, 419, 339), 7);
    EXPECT_EQ(r.pixel(0, 300, 200), 0);
}

TEST(DrawLine, ClippedToTheScreen) {
    Raster r = mode(12);
    r.line(at(0, 0), at(640, 480), 14, LineKind::filled_box);
    EXPECT_EQ(count(r, 0, 14), 640 * 480);
    Raster s = mode(12);
    s.line(at(-50, 10), at(700, 10), 3, LineKind::line);
    EXPECT_EQ(count(s, 0, 3), 640);
}

TEST(DrawLine, ColoursAndCoordinatesOutOfRangeAreIllegal) {
    Raster r = mode(12);
    EXPECT_THROW(r.line(at(0, 0), at(1, 1), 16, LineKind::line), svc::IllegalFunctionCall);
    EXPECT_THROW(r.line(at(0, 0), at(1e9, 1), 1, LineKind::line), svc::IllegalFunctionCall);
    Raster text;  // mode 0 has no pixels to draw on
    EXPECT_THROW(text.line(at(0, 0), at(1, 1), 1, LineKind::line), svc::IllegalFunctionCall);
}

// ---------------------------------------------------------------- circles

TEST(DrawCircle, VerticalSemiAxisFollowsTheModesAspect) {
    struct Case {
        int mode;
        double radius;
        int vertical;  // round(radius * aspect)
    };
    for (Case c : {Case{12, 100, 100}, Case{9, 100, 73}, Case{9, 3, 2}}) {
        Raster r = mode(c.mode);
        r.circle(at(320, 170), c.radius, 15);
        int top = 170 - c.vertical, horizontal = int(c.radius);
        EXPECT_EQ(r.pixel(0, 320, top), 15) << "mode " << c.mode << " r " << c.radius;
        EXPECT_EQ(r.pixel(0, 320, top - 1), 0) << "mode " << c.mode << " r " << c.radius;
        EXPECT_EQ(r.pixel(0, 320 + horizontal, 170), 15);
        EXPECT_EQ(r.pixel(0, 320 + horizontal + 1, 170), 0);
        EXPECT_EQ(r.last_point(), std::make_pair(320.0, 170.0));
    }
}

// Under a window both semi-axes come from the radius in pixels: the
// vertical one is the horizontal one times the mode's aspect.
struct WindowCircleCase {
    int mode;
    double x2, y2;         // the window (0,0)-(x2,y2), downward
    double cx, cy, radius;  // in world units
    int px, py;            // the centre pixel
    int horizontal, vertical;
};

std::ostream& operator<<(std::ostream& os, const WindowCircleCase& c) {
    return os << "mode " << c.mode << " window to (" << c.x2 << ", " << c.y2 << ") radius " << c.radius;
}

TEST(DrawCircle, BothSemiAxesScaleWithTheWindow) {
    const WindowCircleCase cases[] = {
        {12, 319.5, 239.5, 160, 120, 40, 320, 240, 80, 80},   // two pixels a unit
        {9, 319.5, 174.5, 160, 87, 40, 320, 174, 80, 58},     // 80 * 187/256 = 58.4
        {12, 1278, 958, 640, 480, 100, 320, 240, 50, 50},     // half a pixel a unit
        {9, 1278, 698, 640, 350, 100, 320, 175, 50, 37},      // 50 * 187/256 = 36.5
    };
    for (const WindowCircleCase& c : cases) {
        Raster r = mode(c.mode);
        r.set_window(0, 0, c.x2, c.y2, true);
        r.circle(at(c.cx, c.cy), c.radius, 15);
        EXPECT_EQ(r.pixel(0, c.px, c.py - c.vertical), 15) << c;
        EXPECT_EQ(r.pixel(0, c.px, c.py - c.vertical - 1), 0) << c;
        EXPECT_EQ(r.pixel(0, c.px, c.py + c.vertical), 15) << c;
        EXPECT_EQ(r.pixel(0, c.px, c.py + c.vertical + 1), 0) << c;
        EXPECT_EQ(r.pixel(0, c.px + c.horizontal, c.py), 15) << c;
        EXPECT_EQ(r.pixel(0, c.px + c.horizontal + 1, c.py), 0) << c;
        EXPECT_EQ(r.pixel(0, c.px - c.horizontal, c.py), 15) << c;
    }
}

TEST(DrawCircle, OutlineIsSymmetric) {
    Raster r = mode(9);
    r.circle(at(320, 174), 77.5, 15);
    for (int y = 0; y < 350; ++y)
        for (int dx = 0; dx < 100; ++dx) {
            ASSERT_EQ(r.pixel(0, 320 + dx, y), r.pixel(0, 320 - dx, y)) << dx << "," << y;
            ASSERT_EQ(r.pixel(0, 320 + dx, 174 + (y - 174)), r.pixel(0, 320 + dx, 174 - (y - 174)));
        }
}

// ---------------------------------------------------------------- border fill

TEST(FloodFill, ClosedOutlinesHoldTheFillForManyRadii) {
    for (int m : {9, 12})
        for (double radius = 1; radius < 130; radius += 0.75) {
            Raster r = mode(m);
            r.circle(at(320, 170), radius, 4);
            r.fill(at(320, 170), 1, 4);
            ASSERT_EQ(r.pixel(0, 0, 0), 0) << "mode " << m << " radius " << radius << " leaked";
            ASSERT_EQ(r.pixel(0, 639, 340), 0) << "mode " << m << " radius " << radius << " leaked";
        }
}

TEST(FloodFill, PaintsThroughOtherColoursAndThePaintColourItself) {
    // The dial's mask: lines of colour 15 and pixels already of colour 0 inside
    // a colour-4 circle all become colour 0, nothing outside changes.
    Raster r = mode(9);
    r.set_window(-320, -240, 320, 240, true);
    for (int k = 0; k < 60; ++k) {
        double a = k * 0.10471976;
        r.line(at(0, 0), at(100 * std::cos(a), 100 * std::sin(a)), 15, LineKind::line);
    }
    r.circle(at(0, 0), 96, 4);
    r.fill(at(0, 0), 0, 4);
    r.circle(at(0, 0), 96, 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x) {
            if (r.pixel(0, x, y) != 15) continue;
            double dx = x - 320, dy = (y - 174) * 256.0 / 187;
            (std::hypot(dx, dy) < 93 ? inside : outside) += 1;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_GT(outside, 60 * 2);  // every tick keeps its outer pixels
}

TEST(FloodFill, StartOnTheBorderColourOrOffScreenDoesNothing) {
    Raster r = mode(12);
    r.line(at(0, 0), at(639, 479), 4, LineKind::filled_box);
    r.fill(at(10, 10), 1, 4);
    EXPECT_EQ(count(r, 0, 4), 640 * 480);
    r.fill(at(-5, 10), 1, 2);
    EXPECT_EQ(count(r, 0, 4), 640 * 480);
}

TEST(FloodFill, FillsWholeScreenWhenNoBorder) {
    Raster r = mode(12);
    r.line(at(100, 0), at(100, 479), 7, LineKind::line);
    r.fill(at(5, 5), 2, 4);
    EXPECT_EQ(count(r, 0, 2), 640 * 480);
}

// ---------------------------------------------------------------- clear screen

// After Clear screen the last point is the centre pixel, whatever units
// the window gives: a relative point of (0, 0) lands there.
struct ClearCase {
    const char* name;
    int mode;
    bool window, downward;
    double x1, y1, x2, y2;
    int px, py;
};

std::ostream& operator<<(std::ostream& os, const ClearCase& c) { return os << c.name; }

TEST(ClearScreen, LastPointGoesToTheCentrePixel) {
    const ClearCase cases[] = {
        {"mode 12", 12, false, false, 0, 0, 0, 0, 320, 240},
        {"mode 9", 9, false, false, 0, 0, 0, 0, 320, 175},
        {"mode 12, the clock's window", 12, true, true, -320, -240, 320, 240, 320, 240},
        {"mode 9, the clock's window", 9, true, true, -320, -240, 320, 240, 320, 175},
        {"mode 12, upward", 12, true, false, 0, 0, 10, 10, 320, 240},
        {"mode 9, upward", 9, true, false, 0, 0, 10, 10, 320, 175},
        {"mode 9, mirrored", 9, true, true, 100, 50, -100, -50, 320, 175},
    };
    for (const ClearCase& c : cases) {
        Raster r = mode(c.mode);
        if (c.window) r.set_window(c.x1, c.y1, c.x2, c.y2, c.downward);
        r.line(at(c.x1, c.y1), at(c.x2, c.y2), 4, LineKind::line);  // the last point elsewhere
        r.clear();
        r.line(step(0, 0), step(0, 0), 15, LineKind::line);
        EXPECT_EQ(r.pixel(0, c.px, c.py), 15) << c;
        EXPECT_EQ(count(r, 0, 15), 1) << c;
    }
}

// ---------------------------------------------------------------- pages

TEST(Pages, DrawingGoesToTheActivePageAndCopyShowsIt) {
    Raster r = mode(9, 1, 0);
    r.line(at(5, 5), at(5, 5), 9, LineKind::line);
    EXPECT_EQ(r.pixel(1, 5, 5), 9);
    EXPECT_EQ(r.pixel(0, 5, 5), 0);
    EXPECT_EQ(r.frame().pixels[5 * 640 + 5], 0);
    r.copy(1, 0);
    EXPECT_EQ(r.pixel(0, 5, 5), 9);
    EXPECT_EQ(r.frame().pixels[5 * 640 + 5], 9);
    // Clear screen clears only the active page.
    r.clear();
    EXPECT_EQ(r.pixel(1, 5, 5), 0);
    EXPECT_EQ(r.pixel(0, 5, 5), 9);
}

struct ModeCase {
    int kib, mode, active, visual;
    bool legal;
};

TEST(Pages, ModesAndPagesTheAdapterHas) {
    const ModeCase cases[] = {
        {256, 9, 1, 0, true},  {256, 9, 0, 1, true},   {256, 9, 2, 0, false}, {64, 9, 0, 0, true},
        {64, 9, 1, 0, false},  {256, 12, 0, 0, true},  {256, 12, 1, 0, false}, {64, 12, 0, 0, false},
        {256, 0, 0, 0, true},  {256, 13, 0, 0, false}, {256, 9, -1, 0, false},
    };
    for (const auto& c : cases) {
        Raster r(c.kib);
        if (c.legal)
            EXPECT_NO_THROW(r.set_mode(c.mode, 0, c.active, c.visual)) << c.kib << " " << c.mode;
        else
            EXPECT_THROW(r.set_mode(c.mode, 0, c.active, c.visual), svc::IllegalFunctionCall) << c.kib << " " << c.mode;
    }
    Raster r = mode(9);
    EXPECT_THROW(r.copy(1, 2), svc::IllegalFunctionCall);
}

// ---------------------------------------------------------------- text

TEST(PrintText, OpaqueCellsAtTheCursorThenNextRow) {
    Raster r = mode(12);
    r.line(at(0, 0), at(639, 479), 4, LineKind::filled_box);
    r.locate(6, 37);
    auto start = r.print("OKTAVA:");
    EXPECT_EQ(start, std::make_pair(6, 37));
    EXPECT_EQ(r.cursor_row(), 7);
    EXPECT_EQ(r.cursor_column(), 1);
    // Cells (6, 37..43) cover x 288..343, y 80..95: only colours 15 and 0 there.
    int lit = 0;
    for (int y = 80; y <= 95; ++y)
        for (int x = 288; x <= 343; ++x) {
            int c = r.pixel(0, x, y);
            ASSERT_TRUE(c == 0 || c == 15) << x << "," << y;
            lit += c == 15;
        }
    EXPECT_GT(lit, 40);
    EXPECT_EQ(r.pixel(0, 287, 85), 4);
    EXPECT_EQ(r.pixel(0, 344, 85), 4);
    EXPECT_EQ(r.pixel(0, 300, 79), 4);
    EXPECT_EQ(r.pixel(0, 300, 96), 4);
}

TEST(PrintText, ABlankCellErasesWhatWasUnder) {
    Raster r = mode(12);
    r.locate(7, 40);
    r.print("3");
    r.locate(7, 40);
    r.print(" ");
    for (int y = 96; y < 112; ++y)
        for (int x = 312; x < 320; ++x) ASSERT_EQ(r.pixel(0, x, y), 0);
}

TEST(PrintText, LastRowScrollsTheGridUp) {
    Raster r = mode(9);  // 25 rows of 14 pixels
    r.locate(25, 1);
    r.print("X");
    EXPECT_EQ(r.cursor_row(), 25);
    // The X went up one row: rows 24's cells (y 322..335) hold it, row 25 is blank.
    int row24 = 0, row25 = 0;
    for (int x = 0; x < 8; ++x) {
        for (int y = 322; y < 336; ++y) row24 += r.pixel(0, x, y) == 15;
        for (int y = 336; y < 350; ++y) row25 += r.pixel(0, x, y) == 15;
    }
    EXPECT_GT(row24, 5);
    EXPECT_EQ(row25, 0);
}

// Whether the cell (row, column) of `page` shows `ch` in colour 15 on 0.
bool cell_shows(const Raster& r, int page, int row, int column, char ch) {
    int cell = r.mode() == 9 ? 14 : 16;
    const std::uint8_t* bits = cell == 14 ? svc::glyphs_8x14[std::uint8_t(ch)] : svc::glyphs_8x16[std::uint8_t(ch)];
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < 8; ++x) {
            int want = (bits[y] & (0x80 >> x)) ? 15 : 0;
            if (r.pixel(page, (column - 1) * 8 + x, (row - 1) * cell + y) != want) return false;
        }
    return true;
}

// Whether every pixel of the cell rows `first` to `last` of `page` is 0.
bool rows_blank(const Raster& r, int page, int first, int last) {
    int cell = r.mode() == 9 ? 14 : 16;
    for (int y = (first - 1) * cell; y < last * cell; ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.pixel(page, x, y) != 0) return false;
    return true;
}

// Text on the last row, in both graphics modes, on the shown page and on a
// hidden one: the grid moves up a whole row of cells of the mode's height.
struct ScrollCase {
    const char* name;
    int mode, active, visual;
};

std::ostream& operator<<(std::ostream& os, const ScrollCase& c) { return os << c.name; }

const ScrollCase scroll_cases[] = {
    {"mode 12", 12, 0, 0},
    {"mode 9", 9, 0, 0},
    {"mode 9, hidden page 1", 9, 1, 0},
    {"mode 9, hidden page 0", 9, 0, 1},
};

TEST(PrintText, TheLastRowScrollsTheActivePageOnly) {
    for (const ScrollCase& c : scroll_cases) {
        Raster r = mode(c.mode, c.active, c.visual);
        int last = r.rows();
        // The shown page, when it is not the one drawn on, holds a box that
        // must stay where it is.
        bool hidden = c.active != c.visual;
        if (hidden) {
            r.line(at(0, 0), at(639, 349), 3, LineKind::filled_box);
            r.copy(c.active, c.visual);
            r.clear();
        }
        r.locate(1, 1);
        r.print("A");
        r.locate(2, 5);
        r.print("B");
        r.locate(last, 80);
        r.print("C");
        EXPECT_EQ(r.cursor_row(), last) << c;
        EXPECT_EQ(r.cursor_column(), 1) << c;
        EXPECT_TRUE(cell_shows(r, c.active, 1, 5, 'B')) << c;  // row 2 went to row 1, over the A
        EXPECT_TRUE(cell_shows(r, c.active, last - 1, 80, 'C')) << c;
        EXPECT_TRUE(rows_blank(r, c.active, last, last)) << c;
        EXPECT_TRUE(rows_blank(r, c.active, 2, last - 2)) << c;
        if (hidden) {
            EXPECT_EQ(count(r, c.visual, 3), 640 * 350) << c;
        }
    }
}

// A text that runs past column 80 of the last row: the grid scrolls when
// the text wraps and again after it.
TEST(PrintText, WrappingOnTheLastRowScrollsTwice) {
    for (int m : {9, 12}) {
        Raster r = mode(m);
        int last = r.rows();
        r.locate(last, 78);
        r.print("abcde");
        EXPECT_EQ(r.cursor_row(), last) << "mode " << m;
        EXPECT_EQ(r.cursor_column(), 1) << "mode " << m;
        EXPECT_TRUE(cell_shows(r, 0, last - 2, 78, 'a')) << "mode " << m;
        EXPECT_TRUE(cell_shows(r, 0, last - 2, 80, 'c')) << "mode " << m;
        EXPECT_TRUE(cell_shows(r, 0, last - 1, 1, 'd')) << "mode " << m;
        EXPECT_TRUE(cell_shows(r, 0, last - 1, 2, 'e')) << "mode " << m;
        EXPECT_TRUE(rows_blank(r, 0, last, last)) << "mode " << m;
        EXPECT_TRUE(rows_blank(r, 0, 1, last - 3)) << "mode " << m;
    }
}

TEST(PrintText, LongTextWrapsAtColumn80) {
    Raster r = mode(12);
    r.locate(1, 79);
    r.print("abc");
    EXPECT_EQ(r.cursor_row(), 3);
    int lit = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 8; ++x) lit += r.pixel(0, x, y) == 15;
    EXPECT_GT(lit, 5);  // the "c" went to row 2, column 1
}

TEST(PrintText, CellsOutsideTheGridAreIllegal) {
    Raster r = mode(9);
    EXPECT_THROW(r.locate(26, 1), svc::IllegalFunctionCall);
    EXPECT_THROW(r.locate(1, 81), svc::IllegalFunctionCall);
    EXPECT_THROW(r.locate(0, 1), svc::IllegalFunctionCall);
    Raster t = mode(12);
    EXPECT_NO_THROW(t.locate(30, 80));
}

// ---------------------------------------------------------------- colours

TEST(Colours, StartValuesAndMappingPerMode) {
    const svc::Rgb start[16] = {{0, 0, 0},   {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                {42, 21, 0}, {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    const int mode9_register[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int m : {9, 12}) {
        Raster r = mode(m);
        svc::Frame f = r.frame();
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(f.colours[std::size_t(c)], start[c]) << "mode " << m << " colour " << c;
            EXPECT_EQ(r.register_of(c), m == 9 ? mode9_register[c] : c);
        }
    }
}

TEST(Colours, PaletteWritesThroughThePortsShowAtOnce) {
    Raster r = mode(9);
    EXPECT_FALSE(r.out(0x3C8, 4));
    EXPECT_FALSE(r.out(0x3C9, 63));
    EXPECT_FALSE(r.out(0x3C9, 0));
    EXPECT_EQ(r.out(0x3C9, 0), 4);
    // Register 6 is not what mode 9 shows for colour 6 (that is register 20).
    r.out(0x3C8, 6);
    r.out(0x3C9, 63);
    r.out(0x3C9, 63);
    EXPECT_EQ(r.out(0x3C9, 0), 6);
    svc::Frame f = r.frame();
    EXPECT_EQ(f.colours[4], (svc::Rgb{63, 0, 0}));
    EXPECT_EQ(f.colours[6], (svc::Rgb{42, 21, 0}));
    EXPECT_EQ(r.dac(6), (svc::Rgb{63, 63, 0}));
    // The index moves on after each register; components keep six bits.
    r.out(0x3C9, 1);
    r.out(0x3C9, 2);
    EXPECT_EQ(r.out(0x3C9, 64 + 3), 7);
    EXPECT_EQ(r.dac(7), (svc::Rgb{1, 2, 3}));
    EXPECT_THROW(r.out(0x3C9, 256), svc::IllegalFunctionCall);
    EXPECT_THROW(r.out(0x10000, 0), svc::IllegalFunctionCall);
}

TEST(Colours, ModeChangeResetsThePalette) {
    Raster r = mode(12);
    r.out(0x3C8, 14);
    for (int i = 0; i < 3; ++i) r.out(0x3C9, 0);
    r.set_mode(12, 0, 0, 0);
    EXPECT_EQ(r.frame().colours[14], (svc::Rgb{63, 63, 21}));
}

}  // namespace

namespace {

TEST(NumberText, BlankOrMinusThenUpToSevenSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {3, " 3"},           {-3, "-3"},           {0, " 0"},           {0.5, " .5"},
        {-0.25, "-.25"},     {100, " 100"},        {1234567, " 1234567"}, {12345678, " 1.234568E+07"},
        {1e7, " 1E+07"},     {0.01, " .01"},       {0.001, " 1E-03"},   {0.0078125, " 7.8125E-03"},
        {45296.55f, " 45296.55"}, {1.0 / 3, " .3333333"}, {2.5e-5, " 2.5E-05"}, {-1.5e20, "-1.5E+20"},
        {9999999.5, " 1E+07"},
    };
    for (const auto& c : cases) EXPECT_EQ(svc::number_text(c.value), c.text) << c.value;
}

TEST(NumberText, ValuesBeyondSinglePrecisionAreIllegal) {
    for (double v : {1e39, -1e39, std::nan(""), HUGE_VAL})
        EXPECT_THROW(svc::number_text(v), svc::IllegalFunctionCall) << v;
    EXPECT_EQ(svc::number_text(3.4e38), " 3.4E+38");
}

}  // namespace
