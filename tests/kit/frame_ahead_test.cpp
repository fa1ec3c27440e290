// The frame shown ahead of its slot on a real machine: at once when its slot
// is the next and nothing was shown in the current one, the time standing
// at the slot's start until the clock reaches it; never two in one slot,
// but for the cleared black screen before the first picture, which holds
// none.
#include <gtest/gtest.h>

#include <vector>

#include "kit/frame_ahead.h"

namespace {

constexpr double slot = svc::frame_slot;

// A 4x2 frame of colour numbers in the default palette's first colours:
// 0 black, 1 blue.
struct SmallFrame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8, 0);
    svc::Frame frame() const {
        svc::Frame f;
        f.width = 4;
        f.height = 2;
        f.pixels = pixels;
        f.colours[1] = {0, 0, 42};
        return f;
    }
};

const svc::Frame& black() {
    static SmallFrame cleared;
    static svc::Frame f = cleared.frame();
    return f;
}

const svc::Frame& picture() {
    static SmallFrame drawn = [] {
        SmallFrame s;
        s.pixels[5] = 1;
        return s;
    }();
    static svc::Frame f = drawn.frame();
    return f;
}

TEST(FrameAhead, GoesOutAtOnceOnlyForTheNextSlotWithNothingShownInThisOne) {
    svc::FrameAhead ahead;
    // In slot 10, nothing shown yet: the frame of slot 11 goes now, and the
    // time stands at slot 11's start until the clock gets there.
    double own = 10.3 * slot;
    ASSERT_TRUE(ahead.goes_now(own, 11 * slot));
    EXPECT_DOUBLE_EQ(ahead.now(own), 11 * slot);
    ahead.shown(own, picture());
    EXPECT_DOUBLE_EQ(ahead.now(11.2 * slot), 11.2 * slot) << "the clock has caught up";
    // A second frame in slot 10 waits for its slot (12, the next free one).
    EXPECT_FALSE(ahead.goes_now(10.6 * slot, 12 * slot));
    // In slot 11 nothing was shown by the clock's reading: slot 12's frame goes.
    EXPECT_TRUE(ahead.goes_now(11.5 * slot, 12 * slot));
}

TEST(FrameAhead, AFrameDueLaterThanTheNextSlotWaits) {
    svc::FrameAhead ahead;
    EXPECT_FALSE(ahead.goes_now(10.3 * slot, 12 * slot));
    EXPECT_DOUBLE_EQ(ahead.now(10.3 * slot), 10.3 * slot) << "a wait moves no time on";
    // Due at the start of the current slot or before: at once.
    EXPECT_TRUE(ahead.goes_now(10.3 * slot, 10 * slot));
    EXPECT_DOUBLE_EQ(ahead.now(10.3 * slot), 10.3 * slot);
}

// The run's start: the cleared screen goes out in the first slot, the
// first picture, due in the slot after, at once when it is drawn, the time
// standing at that slot's start; the frame after it keeps the slots' pace.
TEST(FrameAhead, TheFirstPictureAfterTheClearedScreenGoesOutAtOnce) {
    svc::FrameAhead ahead;
    ASSERT_TRUE(ahead.goes_now(0.04 * slot, 1 * slot));
    ahead.shown(0.04 * slot, black());
    ASSERT_TRUE(ahead.goes_now(0.45 * slot, 2 * slot)) << "the picture waited behind the black screen";
    EXPECT_DOUBLE_EQ(ahead.now(0.45 * slot), 2 * slot);
    ahead.shown(0.46 * slot, picture());
    EXPECT_FALSE(ahead.goes_now(0.6 * slot, 3 * slot)) << "a second picture two slots ahead";
    EXPECT_FALSE(ahead.goes_now(1.5 * slot, 3 * slot)) << "the slot after the picture's is its own time";
    EXPECT_TRUE(ahead.goes_now(2.1 * slot, 3 * slot));
}

// Black frames never let the time run more than two slots ahead, however
// many come; a black frame after a picture is a picture's.
TEST(FrameAhead, BlackFramesGoNoFurtherThanTwoSlotsAhead) {
    svc::FrameAhead ahead;
    double own = 0.1 * slot;
    int let_out = 0;
    for (int k = 1; k <= 6; ++k) {
        if (!ahead.goes_now(own, k * slot)) break;
        ahead.shown(own, black());
        ++let_out;
    }
    EXPECT_EQ(let_out, 2);
    EXPECT_DOUBLE_EQ(ahead.now(own), 2 * slot);

    svc::FrameAhead after;
    ASSERT_TRUE(after.goes_now(0.1 * slot, 1 * slot));
    after.shown(0.1 * slot, picture());
    ASSERT_TRUE(after.goes_now(1.1 * slot, 2 * slot));
    after.shown(1.1 * slot, black());
    EXPECT_FALSE(after.goes_now(1.2 * slot, 3 * slot)) << "a black frame after a picture held no slot";
}

// A picture that waited for its own slot to come still sends the next one
// after a black screen at once only within a slot of it.
TEST(FrameAhead, ABlackScreenShownInItsOwnSlotLetsOnlyTheNextSlotsFrameOut) {
    svc::FrameAhead ahead;
    ASSERT_TRUE(ahead.goes_now(5.2 * slot, 5 * slot));
    ahead.shown(5.2 * slot, black());
    EXPECT_FALSE(ahead.goes_now(5.3 * slot, 7 * slot)) << "two slots on from the black one's";
    EXPECT_TRUE(ahead.goes_now(5.3 * slot, 6 * slot));
    EXPECT_DOUBLE_EQ(ahead.now(5.3 * slot), 6 * slot);
}

struct BlackCase {
    const char* name;
    std::vector<std::uint8_t> pixels;
    int colour;  // the colour number given a colour other than black
    bool text_mode;
    bool black;
};

class FrameAheadBlack : public testing::TestWithParam<BlackCase> {};

TEST_P(FrameAheadBlack, IsEveryPixelShowingBlack) {
    const BlackCase& c = GetParam();
    svc::Frame f;
    f.width = int(c.pixels.size());
    f.height = 1;
    f.text_mode = c.text_mode;
    f.pixels = c.pixels;
    if (c.colour >= 0) f.colours[std::size_t(c.colour)] = {63, 0, 0};
    EXPECT_EQ(svc::FrameAhead::all_black(f), c.black);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameAheadBlack,
    testing::Values(BlackCase{"cleared", {0, 0, 0, 0}, -1, false, true},
                    BlackCase{"other_numbers_black_in_the_palette", {0, 3, 9, 15}, 4, false, true},
                    BlackCase{"one_pixel_red", {0, 0, 4, 0}, 4, false, false},
                    BlackCase{"the_last_pixel_red", {0, 0, 0, 7}, 7, false, false},
                    BlackCase{"high_bits_ignored_as_the_scaler_does", {0x10, 0x20}, -1, false, true},
                    BlackCase{"a_text_screen", {0, 0, 0, 0}, -1, true, false}),
    [](const testing::TestParamInfo<BlackCase>& i) { return std::string(i.param.name); });

}  // namespace
