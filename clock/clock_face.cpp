// The clock picture shared by tarvel and quimbo.
#include "clock_face.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "services.h"

namespace clock_face {

namespace {

// The Croatian month names, entries 1 to 12 (entry 0 is never used).
std::array<std::string, 13> month_name_table;

// Angle between minute ticks and between hour ticks; set once at start.
float minute_step = 0;
float hour_step = 0;

// The names in the order the table takes them.
const char* const month_names[12] = {
    "sijecanj", "veljaca", "ozujak",   "travanj", "svibanj", "lipanj",
    "srpanj",   "kolovoz", "rujan",    "listopad", "studeni", "prosinac",
};

// The single nearest to a sixtieth and a twelfth of the full turn.
constexpr float minute_step_value = 0.10471976f;
constexpr float hour_step_value = 0.5235988f;
static_assert(__builtin_bit_cast(std::uint32_t, minute_step_value) == 0x3DD67750u);
static_assert(__builtin_bit_cast(std::uint32_t, hour_step_value) == 0x3F060A92u);

struct Numeral {
    const char* text;
    int row, column;
};

const Numeral numerals[12] = {
    {"12", 7, 40}, {"1", 8, 47},  {"2", 10, 52}, {"3", 13, 54},  {"4", 16, 52},  {"5", 18, 47},
    {"6", 19, 40}, {"7", 18, 33}, {"8", 16, 29}, {"9", 13, 27},  {"10", 10, 28}, {"11", 8, 33},
};

// The frame's time values, whole numbers held as singles: T whole seconds
// since midnight, s seconds, m minutes, h hours.
float whole_seconds = 0;
float seconds = 0;
float minutes = 0;
float hours = 0;

// A single turned into a 32-bit integer: to nearest, halves to even.
std::int32_t to_integer(float value) { return std::int32_t(std::lrint(value)); }

std::string two_digits(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", int(value));
    return text;
}

// A point of the picture in world units.
struct EndPoint {
    float x, y;
};

// The end of a line from the centre to `radius` along angle `a`, each
// coordinate rounded to single precision.
EndPoint ray_end(long double a, float radius) {
    return {float(std::cos(a) * radius), float(std::sin(a) * radius)};
}

void draw_ray(EndPoint end, float colour) {
    svc::draw_line(svc::at(0, 0), svc::at(end.x, end.y), int(std::lrint(colour)));
}

EndPoint minute_hand_end(float minutes_count) {
    return ray_end((static_cast<long double>(minutes_count) - 15) * minute_step, 85);
}

EndPoint second_hand_end(float seconds_count) {
    return ray_end((static_cast<long double>(seconds_count) - 15) * minute_step, 93);
}

// k is the hour hand's count of 12-minute steps.
EndPoint hour_hand_end(float hours_count, std::int32_t k) {
    long double a = (static_cast<long double>(hours_count) - 15) * hour_step +
                    static_cast<long double>(k) * minute_step;
    return ray_end(a, 60);
}

// The tick and hand end points: every frame draws the same ones again, so
// they are worked out once at start by the same computation, for the ticks
// and for every whole count of a hand.
std::vector<EndPoint> minute_tick_ends;
std::vector<EndPoint> hour_tick_ends;
std::array<EndPoint, 60> minute_hand_ends;
std::array<EndPoint, 60> second_hand_ends;
std::array<std::array<EndPoint, 5>, 24> hour_hand_ends;
bool end_points_kept = false;

void keep_end_points() {
    minute_tick_ends.clear();
    for (double a = 0; a <= full_turn; a += minute_step) minute_tick_ends.push_back(ray_end(a, 100));
    hour_tick_ends.clear();
    for (double a = 0; a <= full_turn; a += hour_step) hour_tick_ends.push_back(ray_end(a, 100));
    for (std::size_t i = 0; i < 60; ++i) {
        minute_hand_ends[i] = minute_hand_end(float(i));
        second_hand_ends[i] = second_hand_end(float(i));
    }
    for (std::size_t h = 0; h < 24; ++h)
        for (std::size_t k = 0; k < 5; ++k) hour_hand_ends[h][k] = hour_hand_end(float(h), std::int32_t(k));
    end_points_kept = true;
}

// The table entry of `count` when it is a whole number below `limit` whose
// end point is kept.
bool kept_count(float count, int limit, std::size_t& entry) {
    if (!end_points_kept || !(count >= 0 && count < float(limit)) || count != std::floor(count)) return false;
    entry = std::size_t(count);
    return true;
}

void fill_month_name_table() {
    for (int i = 1; i <= 12; ++i) month_name_table[std::size_t(i)] = month_names[i - 1];
}

}  // namespace

std::string thousandths_text(float fraction) {
    // fraction = m / 2^k exactly, m a whole number below 2^24. The digits
    // that matter are the first eleven after the point: a first nonzero
    // digit in the fourth place (index 3) or later leaves the first three 0
    // even after the carry, and up to index 3 the seven significant digits
    // and the one that rounds them end by index 10. m * 10^11 < 2^61.
    if (!(fraction > 0 && fraction < 1)) return "000";
    int exponent = 0;
    double mantissa = std::frexp(double(fraction), &exponent);
    int k = 24 - exponent;
    if (k >= 64) return "000";
    std::uint64_t m = std::uint64_t(std::ldexp(mantissa, 24));
    std::uint64_t digits = (m * 100000000000ull) >> k;  // places 1 to 11 after the point
    int length = 0;  // of `digits` without its leading zeros
    for (std::uint64_t rest = digits; rest > 0; rest /= 10) ++length;
    int first = 11 - length;  // index of the first nonzero digit
    if (first >= 4) return "000";
    int keep = first + 7;
    std::uint64_t drop = 1;  // 10^(11 - keep): the places after the kept ones
    for (int i = keep; i < 11; ++i) drop *= 10;
    std::uint64_t kept = digits / drop;
    if ((digits / (drop / 10)) % 10 >= 5) ++kept;  // the rest is at least one half
    std::uint64_t whole = 1;  // 10^keep: a carry past the first place is dropped
    for (int i = 0; i < keep; ++i) whole *= 10;
    kept %= whole;
    for (int i = 3; i < keep; ++i) kept /= 10;
    char text[4] = {char('0' + kept / 100), char('0' + kept / 10 % 10), char('0' + kept % 10), 0};
    return text;
}

namespace {

// hh:mm:ss:fff of the moment of its own timer reading.
std::string make_time_line() {
    float r = svc::read_timer();
    float t = std::floor(r);
    float f = r - t;
    std::int32_t whole = to_integer(t);
    std::int32_t s = whole % 60;
    std::int32_t m = (whole / 60) % 60;
    std::int32_t h = (whole / 60) / 60;
    return two_digits(h) + ":" + two_digits(m) + ":" + two_digits(s) + ":" + thousandths_text(f);
}

// dd. month yyyy. of today.
std::string make_date_line() {
    std::string d = svc::read_date();
    std::string day = d.substr(3, 2);
    int month = (d[0] - '0') * 10 + (d[1] - '0');
    std::string year = d.substr(6, 4);
    return day + ". " + month_name_table[std::size_t(month)] + " " + year + ".";
}

}  // namespace

void mask_dial_centre(float radius) {
    svc::draw_circle(svc::at(0, 0), radius, 4);
    svc::flood_fill(svc::at(0, 0), 0, 4);
    svc::draw_circle(svc::at(0, 0), radius, 0);
}

void draw_dial() {
    svc::draw_circle(svc::at(0, 0), 100, svc::default_colour);
    for (const EndPoint& end : minute_tick_ends) draw_ray(end, 15);
    mask_dial_centre(96);
    for (const EndPoint& end : hour_tick_ends) draw_ray(end, 15);
    mask_dial_centre(94);
}

void draw_minute_hand(float minutes_count, float colour) {
    std::size_t i = 0;
    draw_ray(kept_count(minutes_count, 60, i) ? minute_hand_ends[i] : minute_hand_end(minutes_count), colour);
}

void draw_second_hand(float seconds_count, float colour) {
    std::size_t i = 0;
    draw_ray(kept_count(seconds_count, 60, i) ? second_hand_ends[i] : second_hand_end(seconds_count), colour);
}

void draw_hour_hand(float hours_count, float colour) {
    std::string line = make_time_line();
    std::int32_t minute = (line[3] - '0') * 10 + (line[4] - '0');
    std::int32_t k = minute / 12;
    std::size_t i = 0;
    bool kept = kept_count(hours_count, 24, i) && k >= 0 && k < 5;
    draw_ray(kept ? hour_hand_ends[i][std::size_t(k)] : hour_hand_end(hours_count, k), colour);
}

namespace {

void draw_hub() {
    svc::draw_circle(svc::at(0, 0), 3, 2);
    svc::flood_fill(svc::at(0, 0), 0, 2);
    svc::draw_circle(svc::at(0, 0), 3, 15);
}

}  // namespace

void start_clock() {
    fill_month_name_table();
    svc::set_screen_mode(9, 0, 1, 0);
    svc::set_world_window(-320, -240, 320, 240, true);
    svc::set_palette_register(4, 63, 0, 0);
    svc::set_palette_register(6, 63, 63, 0);
    minute_step = minute_step_value;
    hour_step = hour_step_value;
    keep_end_points();
}

void draw_clock_frame() {
    whole_seconds = std::floor(svc::read_timer());
    std::int32_t whole = to_integer(whole_seconds);
    seconds = float(whole % 60);
    minutes = float((whole / 60) % 60);
    hours = float((whole / 60) / 60);

    svc::clear_screen();
    for (const Numeral& n : numerals) {
        svc::locate_cursor(n.row, n.column);
        svc::print_text(n.text);
    }
    svc::locate_cursor(21, 35);
    svc::print_text(make_time_line());
    svc::locate_cursor(22, 33);
    svc::print_text(make_date_line());

    svc::draw_circle(svc::at(0, 0), 125, 1);
    svc::draw_circle(svc::at(0, 0), 127, 14);
    svc::draw_circle(svc::at(0, 0), 129, 6);
    draw_dial();

    draw_hour_hand(hours, 15);
    draw_minute_hand(minutes, 15);
    draw_second_hand(seconds, 4);
    draw_hub();

    svc::copy_page(1, 0);
}

}  // namespace clock_face
