// The VGA raster: world window, lines and boxes, circles, the border fill,
// pages, text and the colour mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "errors.h"
#include "raster.h"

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
