// The clock's picture, read from the PNG of scripted runs: the hands at
// known times, the ticks of the dial, the empty face, the rings and the hub.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "scripted.h"

namespace {

using testing_support::Picture;
using testing_support::RunResult;
using testing_support::run_scripted;
using Rgb8 = std::array<std::uint8_t, 3>;

const Rgb8 black = Picture::rgb63(0, 0, 0);
const Rgb8 white = Picture::rgb63(63, 63, 63);
const Rgb8 second_red = Picture::rgb63(63, 0, 0);  // register 4 as the clock sets it
const Rgb8 blue = Picture::rgb63(0, 0, 42);        // colour 1
const Rgb8 yellow = Picture::rgb63(63, 63, 21);    // colour 14: register 62
const Rgb8 brown = Picture::rgb63(42, 21, 0);      // colour 6: register 20, untouched
const Rgb8 green = Picture::rgb63(0, 42, 0);       // colour 2, the hub's border

constexpr float minute_step = 0.10471976f;
constexpr float hour_step = 0.5235988f;

struct Pixel {
    int x, y;
};

// The world window (-320,-240)-(320,240) downward on the 640x350 screen.
Pixel to_pixel(double x, double y) {
    return {int(std::nearbyint((x + 320) * 639 / 640)), int(std::nearbyint((y + 240) * 349 / 480))};
}

const Pixel centre = to_pixel(0, 0);  // (320, 174)

// The shown picture a little after the start, when the clock reads `time`.
Picture clock_at(const std::string& time, const std::string& run_name) {
    RunResult run = run_scripted("tarvel", "clock 1994-03-05 " + time + "\nat 0.04 snap face.png\nat 0.05 stop\n",
                                 run_name);
    EXPECT_EQ(run.status, 0) << run.error_output;
    return testing_support::read_picture(run.folder + "/face.png");
}

// A hand as drawn: from the centre pixel to the pixel of its end point, the
// end point (cos a, sin a) times the length rounded to single precision.
struct Hand {
    const char* name;
    long double angle;
    float length;
    Rgb8 colour;

    Pixel end() const { return to_pixel(float(std::cos(angle) * length), float(std::sin(angle) * length)); }
};

// The three hands at h:m:s as the rules give them.
std::vector<Hand> hands_at(int h, int m, int s) {
    return {
        {"hour", (static_cast<long double>(h) - 15) * hour_step + static_cast<long double>(m / 12) * minute_step, 60,
         white},
        {"minute", (static_cast<long double>(m) - 15) * minute_step, 85, white},
        {"second", (static_cast<long double>(s) - 15) * minute_step, 93, second_red},
    };
}

// Every pixel of the hand outside the hub has the hand's colour: for each
// step along the longer axis, the pixel on one side or the other of the
// straight line between centre and end pixel.
void expect_hand(const Picture& p, const Hand& hand) {
    SCOPED_TRACE(hand.name);
    Pixel e = hand.end();
    EXPECT_EQ(p.at(e.x, e.y), hand.colour) << "end pixel " << e.x << "," << e.y;
    int dx = e.x - centre.x, dy = e.y - centre.y;
    int n = std::max(std::abs(dx), std::abs(dy));
    for (int i = 4; i <= n; ++i) {
        double x = centre.x + double(dx) * i / n, y = centre.y + double(dy) * i / n;
        bool on = p.at(int(std::floor(x)), int(std::floor(y))) == hand.colour ||
                  p.at(int(std::ceil(x)), int(std::ceil(y))) == hand.colour;
        EXPECT_TRUE(on) << "no hand pixel near " << x << "," << y;
    }
    // And it stops at its length: the next two steps outward are not of its
    // colour. The empty-face check ends inside the ticks, so for the second
    // hand nothing else bounds it.
    for (int i = n + 1; i <= n + 2; ++i) {
        double x = centre.x + double(dx) * i / n, y = centre.y + double(dy) * i / n;
        for (Pixel q : {Pixel{int(std::floor(x)), int(std::floor(y))}, Pixel{int(std::ceil(x)), int(std::ceil(y))}})
            EXPECT_NE(p.at(q.x, q.y), hand.colour) << "hand pixel past the end at " << q.x << "," << q.y;
    }
}

double distance_to_segment(double px, double py, Pixel a, Pixel b) {
    double vx = b.x - a.x, vy = b.y - a.y, wx = px - a.x, wy = py - a.y;
    double t = std::clamp((vx * wx + vy * wy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(wx - t * vx, wy - t * vy);
}

// The radius, in world units of a circle of this mode, of a pixel.
double circle_radius_of(int x, int y) {
    double sx = 639.0 / 640, sy = sx * 187 / 256;
    return std::hypot((x - centre.x) / sx, (y - centre.y) / sy);
}

// Inside the hour ticks' inner end, and outside the hub, nothing but the hands.
void expect_face_empty_but_hands(const Picture& p, const std::vector<Hand>& hands) {
    int stray = 0;
    for (int y = centre.y - 80; y <= centre.y + 80; ++y)
        for (int x = centre.x - 100; x <= centre.x + 100; ++x) {
            double r = circle_radius_of(x, y);
            if (r > 92 || r < 4.5 || p.at(x, y) == black) continue;
            bool near_hand = false;
            for (const Hand& h : hands) near_hand = near_hand || distance_to_segment(x, y, centre, h.end()) <= 1.0;
            if (!near_hand && ++stray <= 5) ADD_FAILURE() << "stray pixel on the face at " << x << "," << y;
        }
    EXPECT_EQ(stray, 0);
}

// Whether two pictures agree everywhere inside the rings (the time lines under
// the dial differ).
bool same_dial(const Picture& a, const Picture& b) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (circle_radius_of(x, y) <= 102 && a.at(x, y) != b.at(x, y)) return false;
    return a.width == b.width && a.height == b.height;
}

struct HandCase {
    const char* time;
    int h, m, s;
    // The worked directions: hour, minute and second end points in world
    // units, from the 12 o'clock direction turning clockwise.
    double hour_degrees, minute_degrees, second_degrees;
};

const HandCase hand_cases[] = {
    {"03:00:30.00", 3, 0, 30, 90, 0, 180},     // hour exactly right, second straight down
    {"12:00:45.00", 12, 0, 45, 0, 0, 270},     // hour and minute up, second left
    {"00:00:15.00", 0, 0, 15, 0, 0, 90},       // midnight's hour, second right
    {"13:30:00.00", 13, 30, 0, 42, 180, 0},    // k = 2: 30 + 2 * 6 degrees
    {"09:45:20.00", 9, 45, 20, 288, 270, 120}, // k = 3, minute at 45
    {"06:15:40.00", 6, 15, 40, 186, 90, 240},  // k = 1, minute at 15
};

TEST(ClockPicture, HandsPointWhereTheTimeSays) {
    for (const HandCase& c : hand_cases) {
        SCOPED_TRACE(c.time);
        Picture p = clock_at(c.time, "clock-hands");
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 350);
        std::vector<Hand> hands = hands_at(c.h, c.m, c.s);
        const double degrees[3] = {c.hour_degrees, c.minute_degrees, c.second_degrees};
        for (std::size_t i = 0; i < hands.size(); ++i) {
            // The rule's end point lies where the worked direction says.
            double turn = degrees[i] * std::numbers::pi / 180;
            Pixel ideal = to_pixel(hands[i].length * std::sin(turn), -hands[i].length * std::cos(turn));
            Pixel e = hands[i].end();
            EXPECT_LE(std::abs(e.x - ideal.x), 1) << hands[i].name;
            EXPECT_LE(std::abs(e.y - ideal.y), 1) << hands[i].name;
        }
        // Drawn hour, minute, second: where two share a direction, the later wins.
        if (c.m != 0 || c.h % 12 != 0) expect_hand(p, hands[0]);
        expect_hand(p, hands[1]);
        expect_hand(p, hands[2]);
        expect_face_empty_but_hands(p, hands);
    }
}

TEST(ClockPicture, HourAndTwelveHourSameAndExactDirections) {
    // 3:00 points exactly right and 15:00 the same; 0:00 and 12:00 straight up.
    Picture three = clock_at("03:00:30.00", "clock-hour-3"), fifteen = clock_at("15:00:30.00", "clock-hour-15");
    EXPECT_TRUE(same_dial(three, fifteen));
    Pixel right = to_pixel(60, 0);
    for (int x = centre.x + 4; x <= right.x; ++x) EXPECT_EQ(three.at(x, centre.y), white) << x;
    EXPECT_EQ(three.at(right.x + 1, centre.y), black);

    // At midnight all three hands point up: the red second hand lies over the
    // other two, and nothing else is drawn on the face.
    Picture midnight = clock_at("00:00:00.00", "clock-hour-0");
    Picture noon = clock_at("12:00:00.00", "clock-hour-12");
    EXPECT_TRUE(same_dial(midnight, noon));
    std::vector<Hand> hands = hands_at(0, 0, 0);
    expect_hand(midnight, hands[2]);
    expect_face_empty_but_hands(midnight, hands);
}

// Runs of white pixels met going round the ellipse of a circle of `radius`.
int white_runs_round(const Picture& p, double radius) {
    const int samples = 7200;
    double sx = 639.0 / 640, sy = sx * 187 / 256;
    std::vector<bool> lit;
    for (int i = 0; i < samples; ++i) {
        double a = 2 * std::numbers::pi * i / samples;
        int x = int(std::lround(centre.x + radius * sx * std::cos(a)));
        int y = int(std::lround(centre.y + radius * sy * std::sin(a)));
        lit.push_back(p.at(x, y) == white);
    }
    int runs = 0;
    for (int i = 0; i < samples; ++i) runs += lit[std::size_t(i)] && !lit[std::size_t((i + samples - 1) % samples)];
    return runs;
}

// How far in the white of the line from the centre to radius 100 at angle
// `a` reaches, walking in from its outer end: the radius of its innermost
// white pixel, or a value above 100 when the outer end is not white.
double tick_inner_radius(const Picture& p, double a) {
    Pixel e = to_pixel(float(100 * std::cos(static_cast<long double>(a))),
                       float(100 * std::sin(static_cast<long double>(a))));
    int dx = e.x - centre.x, dy = e.y - centre.y;
    int n = std::max(std::abs(dx), std::abs(dy));
    double inner = 1000;
    for (int i = n; i > 0; --i) {
        double x = centre.x + double(dx) * i / n, y = centre.y + double(dy) * i / n;
        bool hit = false;
        for (Pixel q : {Pixel{int(std::floor(x)), int(std::floor(y))}, Pixel{int(std::ceil(x)), int(std::ceil(y))}})
            if (p.at(q.x, q.y) == white) {
                hit = true;
                inner = std::min(inner, circle_radius_of(q.x, q.y));
            }
        if (!hit) break;
    }
    return inner;
}

TEST(ClockPicture, SixtyMinuteTicksAndTwelveHourTicks) {
    // 7:22:37 keeps every hand inside radius 93 and off the hour directions.
    Picture p = clock_at("07:22:37.00", "clock-ticks");
    EXPECT_EQ(white_runs_round(p, 98), 60);  // past 96: one run per minute tick
    // Every fifth tick starts at 94, the others at 96 (as each mask circle
    // falls on the pixels, up to a pixel further out).
    for (int k = 0; k < 60; ++k) {
        double inner = tick_inner_radius(p, k * double(minute_step));
        SCOPED_TRACE(testing::Message() << "tick " << k << " starts at " << inner);
        if (k % 5 == 0) {
            EXPECT_GE(inner, 93.5);
            EXPECT_LT(inner, 96.25);
        } else {
            EXPECT_GE(inner, 96.25);
            EXPECT_LT(inner, 99);
        }
    }
    // The dial circle runs whole round the ticks.
    double sx = 639.0 / 640, sy = sx * 187 / 256;
    for (int d = 0; d < 360; ++d) {
        double a = d * std::numbers::pi / 180;
        int x = int(std::lround(centre.x + 100 * sx * std::cos(a))), y = int(std::lround(centre.y + 100 * sy * std::sin(a)));
        bool lit = false;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) lit = lit || p.at(x + i, y + j) == white;
        EXPECT_TRUE(lit) << "dial circle missing at " << d << " degrees";
    }
    expect_face_empty_but_hands(p, hands_at(7, 22, 37));
}

TEST(ClockPicture, RingsOutsideTheDialInTheirColours) {
    Picture p = clock_at("07:22:37.00", "clock-rings");
    // From the dial outward along the four axes: blue, yellow, then colour 6
    // as the mode shows it, each once; white only where a numeral stands.
    const int directions[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : directions) {
        SCOPED_TRACE(testing::Message() << "direction " << d[0] << "," << d[1]);
        std::vector<Rgb8> seen;
        for (int i = 0;; ++i) {
            int x = centre.x + d[0] * i, y = centre.y + d[1] * i;
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) break;
            if (circle_radius_of(x, y) < 101) continue;
            Rgb8 c = p.at(x, y);
            if (c == black || c == white) continue;
            if (seen.empty() || seen.back() != c) seen.push_back(c);
        }
        EXPECT_EQ(seen, (std::vector<Rgb8>{blue, yellow, brown}));
    }
}

TEST(ClockPicture, HubIsABlackDiscWithAWhiteRim) {
    Picture p = clock_at("07:22:37.00", "clock-hub");
    // Radius 3 is 2.99 pixels across and 2.19 up and down.
    Pixel rim[4] = {{centre.x + 3, centre.y}, {centre.x - 3, centre.y}, {centre.x, centre.y - 2}, {centre.x, centre.y + 2}};
    for (Pixel r : rim) EXPECT_EQ(p.at(r.x, r.y), white) << r.x << "," << r.y;
    for (int y = centre.y - 1; y <= centre.y + 1; ++y)
        for (int x = centre.x - 1; x <= centre.x + 1; ++x) EXPECT_EQ(p.at(x, y), black) << x << "," << y;
    for (const Rgb8& c : p.pixels) ASSERT_NE(c, green) << "the hub's border circle is left on the picture";
}

}  // namespace
