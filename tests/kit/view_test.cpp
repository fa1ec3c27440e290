// The view: the picture's place in a window at 4:3 or in square pixels,
// how it is scaled there, where a pointer position falls in the picture,
// and the window's default size.
#include <gtest/gtest.h>

#include "kit/view.h"

namespace {

using namespace svc;

TEST(View, PictureIsFourToThreeCentredOrSquarePixels) {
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

TEST(View, WholeMultiplesGoDirectOthersArePrescaledPastTheirSize) {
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

TEST(View, PointerMapsToModePixelsClampedAtTheBars) {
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

TEST(View, DefaultWindowIsTheLargestWholeMultipleThatFits) {
    EXPECT_EQ(window_multiple(1024, 768), 1);
    EXPECT_EQ(window_multiple(1920, 1050), 2);
    EXPECT_EQ(window_multiple(3840, 2100), 4);
    EXPECT_EQ(window_multiple(2560, 1400), 2);
    EXPECT_EQ(window_multiple(600, 400), 1);
}

}  // namespace
