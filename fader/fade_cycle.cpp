// The fade cycle and the exit watch shared by serpak and gindle.
#include "fade_cycle.h"

#include <cmath>

#include "services.h"

namespace fader {

namespace {

// The component of a segment that follows the fade level.
constexpr int level = -1;

struct FadeSegment {
    int start;  // the fade level of the first step
    int step;   // +1 rising to 63, -1 falling to 0
    int red, green, blue;
};

// red -> yellow -> green -> cyan -> blue -> magenta -> red
constexpr FadeSegment fade_segments[6] = {
    {0, +1, 63, level, 0},   // red -> yellow
    {63, -1, level, 63, 0},  // yellow -> green
    {0, +1, 0, 63, level},   // green -> cyan
    {63, -1, 0, level, 63},  // cyan -> blue
    {0, +1, level, 0, 63},   // blue -> magenta
    {63, -1, 63, 0, level},  // magenta -> red
};

// The mouse status routine: AX = 3, INT 33h, BX to 0AAAh, CX to 0BBBh,
// DX to 0CCCh, far return.
constexpr int mouse_status_routine[18] = {0xB8, 0x03, 0x00, 0xCD, 0x33, 0x89, 0x1E, 0xAA, 0x0A,
                                          0x89, 0x0E, 0xBB, 0x0B, 0x89, 0x16, 0xCC, 0x0C, 0xCB};
constexpr long routine_position = 100;
constexpr long buttons_position = 2730;
constexpr long x_position = 3003;
constexpr long y_position = 3276;

// Program-wide values of the cycle and of the exit watch.
float fade_level = 0;
float x0 = 0, y0 = 0;  // the reference state of the current full step
short b0 = 0;

int component(int value) { return value == level ? int(fade_level) : value; }

// Places the mouse status routine and calls it: one driver request, whose
// results land in the mouse exchange area.
void run_mouse_status_routine() {
    for (int i = 0; i < 18; ++i) svc::write_memory_byte(routine_position + i, mouse_status_routine[i]);
    svc::call_machine_code(routine_position);
}

// A 16-bit word of the exchange area, low byte first, taken as signed.
float signed_word_at(long position) {
    int word = svc::read_memory_byte(position) + 256 * svc::read_memory_byte(position + 1);
    return float(word >= 0x8000 ? word - 0x10000 : word);
}

void show_fade_colour(const FadeSegment& segment) {
    svc::set_palette_register(fade_register, component(segment.red), component(segment.green),
                              component(segment.blue));
    svc::draw_line(svc::at(0, 0), svc::at(640, 480), fade_register, svc::LineKind::filled_box);
}

float mouse_probe_x() {
    run_mouse_status_routine();
    return signed_word_at(x_position);
}

float mouse_probe_y() {
    run_mouse_status_routine();
    return signed_word_at(y_position);
}

float mouse_probe_buttons() {
    run_mouse_status_routine();
    return float(svc::read_memory_byte(buttons_position));
}

void take_reference_state() {
    x0 = mouse_probe_x();
    y0 = mouse_probe_y();
    b0 = short(std::lrint(mouse_probe_buttons()));
}

void exit_test() {
    // All five readings first, each from its own driver request.
    float x1 = mouse_probe_x();
    float y1 = mouse_probe_y();
    float x2 = mouse_probe_x();
    float y2 = mouse_probe_y();
    float b1 = mouse_probe_buttons();
    if (x1 != x0) svc::end_program();
    if (y1 != y0) svc::end_program();
    if (x2 != x0 && y2 != y0) svc::end_program();
    if (b1 != b0) svc::end_program();
    if (!svc::poll_key().empty()) svc::end_program();
}

void bare_step(const FadeSegment& segment) { show_fade_colour(segment); }

void key_step(const FadeSegment& segment) {
    show_fade_colour(segment);
    if (!svc::poll_key().empty()) svc::end_program();
}

void full_step(const FadeSegment& segment) {
    take_reference_state();
    show_fade_colour(segment);
    exit_test();
}

}  // namespace

void run_fade_segment(int segment, FadeStep step) {
    const FadeSegment& s = fade_segments[segment - 1];
    // The level is tested before every step; the value that ends the
    // segment (64 or -1) never reaches the palette.
    for (fade_level = float(s.start); s.step > 0 ? fade_level <= 63 : fade_level >= 0; fade_level += float(s.step)) {
        switch (step) {
        case FadeStep::bare: bare_step(s); break;
        case FadeStep::key: key_step(s); break;
        case FadeStep::full: full_step(s); break;
        }
    }
}

}  // namespace fader
