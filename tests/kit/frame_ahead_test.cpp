// The frame shown ahead of its slot on a real machine: at once when its slot
// is the next and nothing was shown in the current one, the time standing
// at the slot's start until the clock reaches it; never two in one slot.
#include <gtest/gtest.h>

#include "kit/frame_ahead.h"

namespace {

constexpr double slot = svc::frame_slot;

TEST(FrameAhead, GoesOutAtOnceOnlyForTheNextSlotWithNothingShownInThisOne) {
    svc::FrameAhead ahead;
    // In slot 10, nothing shown yet: the frame of slot 11 goes now, and the
    // time stands at slot 11's start until the clock gets there.
    double own = 10.3 * slot;
    ASSERT_TRUE(ahead.goes_now(own, 11 * slot));
    EXPECT_DOUBLE_EQ(ahead.now(own), 11 * slot);
    ahead.shown(own);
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

}  // namespace
