// The display and device services: the only way the programs reach the PC.
//
// Every operation here acts on the one machine of this run (screen, keyboard,
// mouse driver, clock, speaker, memory segment); the programs keep no platform
// state of their own. A request the platform cannot do stops the program with
// "Illegal function call".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace svc {

// ---------------------------------------------------------------- screen

// A point of Draw line, Draw circle and Flood fill, in world units when a
// world window is set, else in pixels. A relative point is measured from the
// last point (the first point of a line) or from the first point (its second).
struct Point {
    double x = 0, y = 0;
    bool relative = false;
};
inline Point at(double x, double y) { return {x, y, false}; }
inline Point step(double x, double y) { return {x, y, true}; }

enum class LineKind { line, box, filled_box };

// The colour that drawing uses when none is given: 15 in every graphics mode.
inline constexpr int default_colour = -1;

// Switches the display to mode 0 (text), 9 (640x350, two pages) or 12
// (640x480), clearing it and resetting palette, cursor, world window and
// last point. Pages the adapter lacks are an Illegal function call.
void set_screen_mode(int mode, int colour_switch = 0, int active_page = 0, int visual_page = 0);

// The active page becomes colour 0; cursor to row 1, column 1; last point to
// the centre of the screen.
void clear_screen();

// The text cell (row, column, from 1) where the next Print text starts.
void locate_cursor(int row, int column);

// Prints `text` from the cursor, 15 on 0 in opaque cells, then moves to
// column 1 of the next row; at the last row the text grid scrolls up.
void print_text(std::string_view text);

// A number as Print text shows it: a blank or "-", then up to 7 significant
// digits (" 3", " .5", "-12.25", " 1.234568E+07").
std::string number_text(double value);

// Maps later points and radii from world units onto pixels (see Point).
void set_world_window(double x1, double y1, double x2, double y2, bool downward);

// A line, box outline or filled box between two points, end points included,
// clipped to the screen. The last point becomes the second point.
void draw_line(Point first, Point second, int colour = default_colour, LineKind kind = LineKind::line);

// A circle outline, squashed vertically by the mode's aspect (187/256 in
// mode 9). The last point becomes the centre.
void draw_circle(Point centre, double radius, int colour = default_colour);

// Paints every pixel 4-connected to `start` that is not of the border colour.
void flood_fill(Point start, int paint, int border);

// Copies one page's whole picture onto another.
void copy_page(int source, int destination);

// OUT to an I/O port: 3C8h selects a palette register, then three writes to
// 3C9h give its red, green and blue. Other ports are not connected.
void write_port(int port, int value);

// The port sequence above as one call.
void set_palette_register(int index, int red, int green, int blue);

// ---------------------------------------------------------------- input

// The oldest typed key, taken from the buffer: one character, or NUL and
// the scan code; empty when no key waits.
std::string poll_key();

// Eight words exchanged with Call software interrupt.
struct RegisterBlock {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};

// Raises interrupt `number` with the registers of `in`, storing them into
// `out` afterwards (the two may be the same block). Interrupt 33h with
// AX = 3 is the mouse driver's status request; any other request leaves the
// registers as they were.
void call_software_interrupt(int number, const RegisterBlock& in, RegisterBlock& out);

// Byte access to the program's 64 KiB default memory segment.
void write_memory_byte(long position, int value);
int read_memory_byte(long position);

// Far call into the default memory segment at `position`. The routine runs on
// the platform's real-mode interpreter, never as native code, and must end
// with a far return.
void call_machine_code(long position);

// ---------------------------------------------------------------- clock

// Seconds since midnight, in steps of the clock tick, as a single.
float read_timer();

// Today as "mm-dd-yyyy".
std::string read_date();

// ---------------------------------------------------------------- sound

// Plays a music string: O L T P, notes A..G with + # -, > and <, blanks.
// Returns when the speaker is about to finish what was queued.
void play_music_string(std::string_view music);

// ---------------------------------------------------------------- random

void seed_random_generator(double seed);
float next_random_number();

// ---------------------------------------------------------------- end

// Stops the sound, puts back the screen mode found at start and ends the
// program with status 0. Does not return.
[[noreturn]] void end_program();

// Answers --help and --version and refuses any other argument (status 2)
// before anything opens; with no argument, runs a program's main routine on
// the backend chosen for this run. Returns the process's exit status. The
// only place where a program ends.
int run_program(const char* name, void (*main_routine)(), int argc = 0, char** argv = nullptr);

}  // namespace svc
