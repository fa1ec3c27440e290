// The fade cycle of the colour faders: six segments of 64 steps that move
// palette register 14 round the colour wheel while the whole screen shows
// colour 14, and the exit watch that ends a fader on a key or a mouse touch.
#pragma once

namespace fader {

// The palette register that is reprogrammed, and the colour the screen is filled with.
inline constexpr int fade_register = 14;

// What one step of a segment does besides the palette write and the fill.
enum class FadeStep {
    bare,  // nothing: no exit test at all
    key,   // then Poll key; a key ends the program
    full,  // Take reference state before, Exit test after
};

// Sets the fade level to the start of `segment` (1..6) and runs its 64 steps.
void run_fade_segment(int segment, FadeStep step);

}  // namespace fader
