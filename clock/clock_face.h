// The analog clock that tarvel and quimbo both show: its start-up, the two
// text lines, the dial, the hands and the hub. The two programs differ only
// in how their frame loop watches for the end.
#pragma once

#include <string>

namespace clock_face {

// The end value of both tick loops.
inline constexpr double full_turn = 6.28318530717958;

// Start-up: the month-name table, mode 9 drawing on page 1 while page 0 is
// shown, the world window, the two palette writes and the angle steps.
void start_clock();

// One picture, steps "read the timer" to "copy page 1 to page 0": the time
// values, the numerals, the two text lines, rings, dial, hands and hub.
void draw_clock_frame();

// The three digits after the point of `fraction` (0 <= fraction < 1) when it
// is rounded to 7 significant digits, halves up, in fixed-point form.
std::string thousandths_text(float fraction);

// The parts of a picture, for the tests that draw them alone after
// start_clock(): the dial's centre masked to `radius`, the dial, the hands.
void mask_dial_centre(float radius);
void draw_dial();
void draw_hour_hand(float hours, float colour);
void draw_minute_hand(float minutes, float colour);
void draw_second_hand(float seconds, float colour);

}  // namespace clock_face
