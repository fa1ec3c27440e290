// Scripted runs of the piano and what the tests expect of them: the keys of
// a run, the note pitches of the speaker formula, the keyboard's pixels.
#pragma once

#include <string>
#include <vector>

#include "kit/backend.h"
#include "scripted.h"

namespace piano_test {

// The speaker's units and clocks.
using svc::clock_tick;
using svc::sound_unit;
using svc::speaker_tick;

// Length of one note at L50 T120: 96000 div (120 * 50) units.
inline constexpr int note_units = 96000 / (120 * 50);

// Semitones above C, C2 being the C of the next octave.
enum Note { C, Cis, D, Es, E, F, Fis, G, Gis, A, B, H, C2 };

// Hz of `note` in `octave`: F / 2^(6 - octave), rounded half up.
int pitch(int note, int octave);

// A key of a script: one printable character, or a key name (Esc, Up ...).
using Keys = std::vector<std::string>;

// The keys q 2 w 3 e r 5 t 6 y 7 u i for C .. C2, z for octave down and x
// for octave up, in prompt order.
Keys usual_assignment();

// A script line giving key `key` at `time`.
std::string key_line(double time, const std::string& key);

// The 15 assignment keys at time 0, then the playing keys from `first` on,
// `spacing` apart, then `extra` lines, and a stop at `stop_at` (when 0, five
// seconds after the last playing key), in case the program does not end.
std::string piano_script(const Keys& assignment, const Keys& play, double first = 1.0, double spacing = 0.5,
                         const std::string& extra = "", double stop_at = 0);

// Hz of each traced tone, in order (rests left out).
std::vector<int> tones(const testing_support::RunResult& run);

// The texts printed at row 7, column 40 (the shown octave), in order.
std::vector<std::string> shown_octaves(const testing_support::RunResult& run);

// The time of the first trace line starting with `prefix`, or -1.
double time_of(const testing_support::RunResult& run, const std::string& prefix);

// ---------------------------------------------------------------- the keyboard

// Colour number 0 or 15 of the piano screen at (x, y) inside the keyboard
// area 80..560 x 120..360, as the keyboard drawing lays it out.
int keyboard_colour(int x, int y);

// Whether (x, y) belongs to the piano key of `note` (its white or black area).
bool on_key(int note, int x, int y);

// Whether (x, y) is inside the one-pixel rim of `note`'s key: on the key,
// and so are all eight neighbours.
bool inside_rim(int note, int x, int y);

// The expected colour with `pressed` drawn pressed (or -1 for none).
int expected_colour(int x, int y, int pressed);

// The pixels of the keyboard area that differ from the expectation, as
// "(x, y)" texts (at most a few), empty when the picture is right.
std::string keyboard_mismatches(const testing_support::Picture& picture, int pressed);

// The colour number of a pixel, 0 or 15, or -1 for any other colour.
int colour_at(const testing_support::Picture& picture, int x, int y);

// Whether the text cell (row, column) of mode 12 holds any pixel of colour 15.
bool cell_has_ink(const testing_support::Picture& picture, int row, int column);

}  // namespace piano_test
