// The dial and the hands from the end points the clock keeps against the
// same drawing from end points worked out afresh: for every count of every
// hand, and for the ticks, the pixels must be the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clock_face.h"
#include "core/machine.h"
#include "machine_run.h"
#include "services.h"

namespace {

using machine_run::run_with;

constexpr float minute_step = 0.10471976f;
constexpr float hour_step = 0.5235988f;

// The page being drawn on (page 1 of the clock's mode 9).
std::vector<std::uint8_t> drawn_page() {
    const svc::Raster& r = svc::machine().raster;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) out.push_back(r.pixel(r.active_page(), x, y));
    return out;
}

// A line from the centre along angle a, its end point rounded to single
// precision, as the rules give it.
void reference_ray(long double a, float length, int colour) {
    svc::draw_line(svc::at(0, 0), svc::at(float(std::cos(a) * length), float(std::sin(a) * length)), colour);
}

struct HandCase {
    const char* hand;
    float length;
    int colour;
    void (*draw)(float count, float colour);
    int counts;
};

std::ostream& operator<<(std::ostream& os, const HandCase& c) { return os << c.hand; }

const HandCase hand_cases[] = {
    {"minute", 85, 15, clock_face::draw_minute_hand, 60},
    {"second", 93, 4, clock_face::draw_second_hand, 60},
};

class HandEnds : public testing::TestWithParam<HandCase> {};

TEST_P(HandEnds, EveryCountAsWorkedOutAfresh) {
    const HandCase& c = GetParam();
    ASSERT_EQ(run_with("clock 1994-03-05 10:00:00.00", [&] {
                  clock_face::start_clock();
                  for (int count = 0; count < c.counts; ++count) {
                      svc::clear_screen();
                      c.draw(float(count), float(c.colour));
                      std::vector<std::uint8_t> kept = drawn_page();
                      svc::clear_screen();
                      reference_ray((static_cast<long double>(count) - 15) * minute_step, c.length, c.colour);
                      ASSERT_EQ(kept, drawn_page()) << c.hand << " hand at " << count;
                  }
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Clock, HandEnds, testing::ValuesIn(hand_cases));

// The hour hand at every hour and each of its five 12-minute steps, the
// minute taken from its own reading of the clock.
TEST(HourHandEnds, EveryHourAndStepAsWorkedOutAfresh) {
    for (int k = 0; k < 5; ++k) {
        std::string minute = std::to_string(12 * k + 11);
        ASSERT_EQ(run_with("clock 1994-03-05 10:" + minute + ":00.00", [&] {
                      clock_face::start_clock();
                      for (int h = 0; h < 24; ++h) {
                          svc::clear_screen();
                          clock_face::draw_hour_hand(float(h), 15);
                          std::vector<std::uint8_t> kept = drawn_page();
                          svc::clear_screen();
                          long double a = (static_cast<long double>(h) - 15) * hour_step +
                                          static_cast<long double>(k) * minute_step;
                          reference_ray(a, 60, 15);
                          ASSERT_EQ(kept, drawn_page()) << "hour " << h << ", step " << k;
                      }
                  }),
                  0);
    }
}

// A count that is not a whole number of the table is still drawn.
TEST(HandEndsOffTheTable, CountsThatAreNotWholeOrBeyondAreWorkedOut) {
    ASSERT_EQ(run_with("clock 1994-03-05 10:00:00.00", [&] {
                  clock_face::start_clock();
                  for (float count : {-1.0f, 2.5f, 60.0f, 61.0f}) {
                      svc::clear_screen();
                      clock_face::draw_minute_hand(count, 15);
                      std::vector<std::uint8_t> kept = drawn_page();
                      svc::clear_screen();
                      reference_ray((static_cast<long double>(count) - 15) * minute_step, 85, 15);
                      ASSERT_EQ(kept, drawn_page()) << "minute count " << count;
                  }
              }),
              0);
}

TEST(DialEnds, TicksAsWorkedOutAfresh) {
    ASSERT_EQ(run_with("clock 1994-03-05 10:00:00.00", [&] {
                  clock_face::start_clock();
                  svc::clear_screen();
                  clock_face::draw_dial();
                  std::vector<std::uint8_t> kept = drawn_page();
                  svc::clear_screen();
                  svc::draw_circle(svc::at(0, 0), 100, svc::default_colour);
                  int minute_ticks = 0, hour_ticks = 0;
                  for (double a = 0; a <= clock_face::full_turn; a += minute_step, ++minute_ticks)
                      reference_ray(a, 100, 15);
                  clock_face::mask_dial_centre(96);
                  for (double a = 0; a <= clock_face::full_turn; a += hour_step, ++hour_ticks) reference_ray(a, 100, 15);
                  clock_face::mask_dial_centre(94);
                  EXPECT_EQ(minute_ticks, 60);
                  EXPECT_EQ(hour_ticks, 12);
                  EXPECT_EQ(kept, drawn_page());
              }),
              0);
}

}  // namespace
