// Stand-in for the clock's frame while clock/ has no sources yet: the same
// service calls, in the same order, with the same arguments as tarvel's
// frame, so BM_ClockFrame measures the same work. Built only when
// clock/clock_face.cpp is missing.
#include <cmath>
#include <cstdio>
#include <string>

#include "clock_face.h"
#include "services.h"

namespace clock_face {

// Draws an analog clock picture from the timer and date services and copies the finished page to
// the shown one. start_clock must run first: it fills the month table and sets the screen, the
// window and the two angle steps, and with a step still at zero the tick loops of draw_dial would
// never end. draw_clock_frame then clears the page, prints the texts and lays rings, dial, hands
// and hub over each other in that order.
std::array<std::string, 13> month_name_table;
float minute_step = 0;
float hour_step = 0;

namespace {

constexpr const char* month_names[12] = {"sijecanj", "veljaca", "ozujak", "travanj", "svibanj", "lipanj",
                                         "srpanj",   "kolovoz", "rujan",  "listopad", "studeni", "prosinac"};

std::string two_digits(long v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02ld", v % 100);
    return text;
}

svc::Point polar(double a, double r) { return svc::at(float(std::cos(a) * r), float(std::sin(a) * r)); }

}  // namespace

void fill_month_name_table() {
    for (int i = 1; i <= 12; ++i) month_name_table[std::size_t(i)] = month_names[i - 1];
}

// Padding with zeros before the cut guarantees three characters: 0.5 prints as "0.5", leaves "5"
// and gives "500", while 0 has no point and gives "000".
std::string thousandths_text(float fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", double(fraction));
    std::string s = text;
    auto point = s.find('.');
    std::string digits = point == std::string::npos ? "" : s.substr(point + 1);
    digits += "000";
    return digits.substr(0, 3);
}

// Takes its own timer reading; 3725.5 gives 01:02:05:500.
std::string make_time_line() {
    float r = svc::read_timer();
    float t = std::floor(r);
    long whole = long(t);
    long s = whole % 60, m = (whole / 60) % 60, h = (whole / 60) / 60;
    return two_digits(h) + ":" + two_digits(m) + ":" + two_digits(s) + ":" + thousandths_text(r - t);
}

// Expects the month at index 0, the day at 3 and the year at 6, so 03-15-2024 becomes "15. ozujak
// 2024."
std::string make_date_line() {
    std::string d = svc::read_date();
    int month = std::stoi(d.substr(0, 2));
    return d.substr(3, 2) + ". " + month_name_table[std::size_t(month)] + " " + d.substr(6, 4) + ".";
}

// The circle in colour 4 is the border that stops the fill, which overwrites the tick lines inside
// it; redrawing it in 0 then removes the border.
void mask_dial_centre(float radius) {
    svc::draw_circle(svc::at(0, 0), radius, 4);
    svc::flood_fill(svc::at(0, 0), 0, 4);
    svc::draw_circle(svc::at(0, 0), radius, 0);
}

void draw_dial() {
    svc::draw_circle(svc::at(0, 0), 100);
    for (double a = 0; a <= full_turn; a += minute_step) svc::draw_line(svc::at(0, 0), polar(a, 100), 15);
    mask_dial_centre(96);
    // Hour rays must follow the first mask, which would cut them to 96; the smaller second mask
    // leaves them reaching from 94 to 100, longer than the minute ticks.
    for (double a = 0; a <= full_turn; a += hour_step) svc::draw_line(svc::at(0, 0), polar(a, 100), 15);
    mask_dial_centre(94);
}

void draw_hour_hand(float hours, float colour) {
    std::string line = make_time_line();
    long k = std::stol(line.substr(3, 2)) / 12;
    // Subtracting 15 turns count 0 to the top. The hand moves on every 12 minutes: at 3:30 k is 2,
    // giving -360 + 12 degrees.
    double a = (double(hours) - 15) * hour_step + double(k) * minute_step;
    svc::draw_line(svc::at(0, 0), polar(a, 60), int(std::nearbyint(colour)));
}

void draw_minute_hand(float minutes, float colour) {
    svc::draw_line(svc::at(0, 0), polar((double(minutes) - 15) * minute_step, 85), int(std::nearbyint(colour)));
}

void draw_second_hand(float seconds, float colour) {
    svc::draw_line(svc::at(0, 0), polar((double(seconds) - 15) * minute_step, 93), int(std::nearbyint(colour)));
}

void draw_hub() {
    svc::draw_circle(svc::at(0, 0), 3, 2);
    svc::flood_fill(svc::at(0, 0), 0, 2);
    svc::draw_circle(svc::at(0, 0), 3, 15);
}

void start_clock() {
    fill_month_name_table();
    svc::set_screen_mode(9, 0, 1, 0);
    svc::set_world_window(-320, -240, 320, 240, true);
    svc::set_palette_register(4, 63, 0, 0);
    svc::set_palette_register(6, 63, 63, 0);
    minute_step = 0.10471976f;
    hour_step = 0.5235988f;
}

void draw_clock_frame() {
    static const struct {
        const char* text;
        int row, column;
    } numerals[12] = {{"12", 7, 40}, {"1", 8, 47},  {"2", 10, 52}, {"3", 13, 54}, {"4", 16, 52},  {"5", 18, 47},
                      {"6", 19, 40}, {"7", 18, 33}, {"8", 16, 29}, {"9", 13, 27}, {"10", 10, 28}, {"11", 8, 33}};
    float t = std::floor(svc::read_timer());
    long whole = long(t);
    float s = float(whole % 60), m = float((whole / 60) % 60), h = float((whole / 60) / 60);
    svc::clear_screen();
    for (const auto& n : numerals) {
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
    draw_hour_hand(h, 15);
    draw_minute_hand(m, 15);
    draw_second_hand(s, 4);
    // Comes after the hands so that it covers their inner ends.
    draw_hub();
    svc::copy_page(1, 0);
}

}  // namespace clock_face
