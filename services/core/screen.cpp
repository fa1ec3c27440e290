// The screen services: modes, drawing, text and the colour table, on the
// running machine's raster.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/machine.h"

namespace svc {

namespace {

// After an operation that drew on the active page.
void drew() {
    Machine& m = machine();
    // A rejected call throws out of the raster before reaching here, so only accepted operations
    // are reported. The split depends on whether the active page is also the visual one.
    if (m.raster.touches_visual())
        m.drew_on_shown();
    else
        m.output();
}

}  // namespace

void set_screen_mode(int mode, int colour_switch, int active_page, int visual_page) {
    Machine& m = machine();
    m.raster.set_mode(mode, colour_switch, active_page, visual_page);
    // Traced after the raster took the mode, so a mode it refuses leaves no trace line.
    if (m.backend.tracing()) m.backend.trace("mode" + trace_numbers({mode, active_page, visual_page}));
    m.changed_shown();
}

void clear_screen() {
    machine().raster.clear();
    drew();
}

void locate_cursor(int row, int column) { machine().raster.locate(row, column); }

void print_text(std::string_view text) {
    Machine& m = machine();
    // The cell is where the text began, not where the cursor stands afterwards.
    auto [row, column] = m.raster.print(text);
    if (m.backend.tracing()) m.backend.trace("print" + trace_numbers({row, column}) + " " + trace_quoted(text));
    drew();
}

void set_world_window(double x1, double y1, double x2, double y2, bool downward) {
    machine().raster.set_window(x1, y1, x2, y2, downward);
}

void draw_line(Point first, Point second, int colour, LineKind kind) {
    machine().raster.line(first, second, colour, kind);
    drew();
}

void draw_circle(Point centre, double radius, int colour) {
    machine().raster.circle(centre, radius, colour);
    drew();
}

void flood_fill(Point start, int paint, int border) {
    machine().raster.fill(start, paint, border);
    // Runs even when the fill painted nothing, as with a start off the screen or on a border
    // pixel.
    drew();
}

void copy_page(int source, int destination) {
    Machine& m = machine();
    // One copy onto the shown page per frame: a finished picture is shown
    // before the next one replaces it.
    if (destination == m.raster.visual_page()) m.before_shown_change();
    m.raster.copy(source, destination);
    if (m.backend.tracing()) m.backend.trace("copy" + trace_numbers({source, destination}));
    if (destination == m.raster.visual_page())
        m.drew_on_shown();
    else
        m.output();
}

void write_port(int port, int value) {
    Machine& m = machine();
    // Must come before the write, while the colour table still holds the old colour.
    if (port == 0x3C9) m.before_shown_change();
    // Yields a register only on the write that completes it, so earlier components neither trace
    // nor recolour.
    if (auto done = m.raster.out(port, value)) {
        Rgb c = m.raster.dac(*done);
        if (m.backend.tracing()) m.backend.trace("palette" + trace_numbers({*done, c.r, c.g, c.b}));
        m.recoloured();
    }
}

void set_palette_register(int index, int red, int green, int blue) {
    // The order matters: the index selects the register, then its components follow as red, green,
    // blue.
    write_port(0x3C8, index);
    write_port(0x3C9, red);
    write_port(0x3C9, green);
    write_port(0x3C9, blue);
}

std::string number_text(double value) {
    // Narrowing comes first, so a finite double too large for a float is refused and one too small
    // prints as zero.
    float single = float(value);
    if (!std::isfinite(single)) illegal("number beyond single precision");
    std::string sign = single < 0 ? "-" : " ";
    if (single == 0) return " 0";
    // Seven significant digits, then the shortest form without trailing zeros.
    char text[32];
    // The layout is fixed: 1234.5 gives "1.234500e+03", so the digits are "1234500" and the
    // exponent, read from position 9, is 3.
    std::snprintf(text, sizeof text, "%.6e", std::fabs(double(single)));
    std::string digits = std::string(1, text[0]) + std::string(text + 2, 6);
    int exponent = std::atoi(text + 9);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int n = int(digits.size());
    if (exponent >= -2 && exponent < 7) {
        if (exponent >= 0) {
            // 1200 has digits "12" and exponent 3, so two zeros are added back.
            if (n <= exponent + 1) return sign + digits + std::string(std::size_t(exponent + 1 - n), '0');
            return sign + digits.substr(0, std::size_t(exponent + 1)) + "." + digits.substr(std::size_t(exponent + 1));
        }
        // No zero stands before the point: 0.05 has exponent -2 and becomes " .05".
        return sign + "." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    char e[16];
    // Reached below 0.01 and from 1E+07 up: 0.001 gives " 1E-03", 12345678 gives " 1.234568E+07".
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + e;
}

}  // namespace svc
