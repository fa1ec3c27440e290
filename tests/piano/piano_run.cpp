/*
 * Builds the scripts that drive a scripted piano run and turns its results into values tests can
 * compare. One half writes key lines and reads tones, octave digits and times back out of the
 * trace. The other models the keyboard picture from a few rectangles: the released colours come
 * first, a pressed key is inverted on top, and the mismatch scan compares that pixel by pixel with
 * a snapshot. Nothing here keeps state between calls.
 */
#include "piano_run.h"

#include <cstdio>
#include <sstream>

namespace piano_test {

using testing_support::Picture;
using testing_support::RunResult;

int pitch(int note, int octave) {
    static const int seventh_octave[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
    if (note == C2) {
        note = C;
        ++octave;
    }
    // After the C2 carry the octave may be at most 6, where the divisor is 1 and the table value
    // is returned unchanged.
    int divisor = 1 << (6 - octave);
    // Doubling both sides adds the half in integers: C2 in octave 3 becomes C in 4, so (8372 + 4)
    // / 8 = 1047 for 1046.5.
    return (2 * seventh_octave[note] + divisor) / (2 * divisor);
}

Keys usual_assignment() { return {"q", "2", "w", "3", "e", "r", "5", "t", "6", "y", "7", "u", "i", "z", "x"}; }

std::string key_line(double time, const std::string& key) {
    std::ostringstream line;
    line << "at " << time << " key ";
    if (key.size() == 1)
        line << '"' << key << '"';
    else
        line << key;
    return line.str() + "\n";
}

std::string piano_script(const Keys& assignment, const Keys& play, double first, double spacing,
                         const std::string& extra, double stop_at) {
    std::string script;
    for (const std::string& k : assignment) script += key_line(0, k);
    double t = first;
    for (const std::string& k : play) {
        script += key_line(t, k);
        t += spacing;
    }
    script += extra;
    // t is already one spacing past the last key: three keys from 1.0 at 0.5 apart stop at 7.5.
    // Times inside extra don't move this default.
    script += "at " + std::to_string(stop_at > 0 ? stop_at : t + 5) + " stop\n";
    return script;
}

std::vector<int> tones(const RunResult& run) {
    std::vector<int> hz;
    // stoi ends at the space before the length, so "tone 523 14" gives 523.
    for (const auto& line : run.lines("tone ")) hz.push_back(std::stoi(line.event.substr(5)));
    return hz;
}

std::vector<std::string> shown_octaves(const RunResult& run) {
    std::vector<std::string> texts;
    const std::string prefix = "print 7 40 \"";
    for (const auto& line : run.lines(prefix)) {
        std::string rest = line.event.substr(prefix.size());
        texts.push_back(rest.substr(0, rest.size() - 1));
    }
    return texts;
}

double time_of(const RunResult& run, const std::string& prefix) {
    auto found = run.lines(prefix);
    return found.empty() ? -1 : found.front().time;
}

namespace {

struct Rect {
    int x1, y1, x2, y2;
    bool has(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

const Rect keyboard_area{80, 120, 560, 360};

// Cis, Es, Fis, Gis, B.
const Rect black_keys[5] = {
    {118, 120, 152, 260}, {188, 120, 222, 260}, {298, 120, 332, 260}, {363, 120, 397, 260}, {428, 120, 462, 260},
};

bool on_black_key(int x, int y) {
    for (const Rect& r : black_keys)
        if (r.has(x, y)) return true;
    return false;
}

// The lower bound matters: x = 80 is also a multiple of 60 away from 140, yet the left edge has no
// line.
bool on_separator(int x) { return x >= 140 && x <= 560 && (x - 140) % 60 == 0; }

// Which black key (0..4) or white key (0..7) a note is.
int black_index(int note) {
    switch (note) {
    case Cis: return 0;
    case Es: return 1;
    case Fis: return 2;
    case Gis: return 3;
    case B: return 4;
    default: return -1;
    }
}
int white_index(int note) {
    switch (note) {
    case C: return 0;
    case D: return 1;
    case E: return 2;
    case F: return 3;
    case G: return 4;
    case A: return 5;
    case H: return 6;
    case C2: return 7;
    default: return -1;
    }
}

}  // namespace

int keyboard_colour(int x, int y) {
    if (!keyboard_area.has(x, y) || on_black_key(x, y) || on_separator(x)) return 0;
    return 15;
}

bool on_key(int note, int x, int y) {
    if (int b = black_index(note); b >= 0) return black_keys[b].has(x, y);
    // Key 0 starts at 80 because no separator precedes it; key 1 covers 141 to 199.
    int w = white_index(note);
    // White key w lies between the separators 140 + 60 (w - 1) and 140 + 60 w.
    int from = w == 0 ? 80 : 81 + 60 * w, to = 139 + 60 * w;
    return x >= from && x <= to && y >= 120 && y <= 360 && !on_black_key(x, y);
}

// Black keys cut into white ones, so the rim follows the notch too: (117, 200) is rim for C
// because 118 is black.
bool inside_rim(int note, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (!on_key(note, x + dx, y + dy)) return false;
    return true;
}

int expected_colour(int x, int y, int pressed) {
    int c = keyboard_colour(x, y);
    if (pressed >= 0 && inside_rim(pressed, x, y)) c = 15 - c;
    return c;
}

int colour_at(const Picture& picture, int x, int y) {
    auto p = picture.at(x, y);
    if (p == Picture::rgb63(0, 0, 0)) return 0;
    if (p == Picture::rgb63(63, 63, 63)) return 15;
    // Matches no expected colour, so a foreign colour counts as a mismatch.
    return -1;
}

std::string keyboard_mismatches(const Picture& picture, int pressed) {
    if (picture.width != 640 || picture.height != 480) return "picture is not 640x480";
    std::string out;
    int count = 0;
    // Scans ten pixels beyond the keyboard on each side to catch stray drawing.
    for (int y = 110; y <= 370; ++y)
        for (int x = 70; x <= 570; ++x)
            if (colour_at(picture, x, y) != expected_colour(x, y, pressed) && ++count <= 8)
                out += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
    if (count > 8) out += "and " + std::to_string(count - 8) + " more";
    return out;
}

bool cell_has_ink(const Picture& picture, int row, int column) {
    // Rows and columns count from 1 in cells 8 wide and 16 high: row 7, column 40 is y 96..111, x
    // 312..319.
    for (int y = 16 * (row - 1); y < 16 * row; ++y)
        for (int x = 8 * (column - 1); x < 8 * column; ++x)
            if (colour_at(picture, x, y) == 15) return true;
    return false;
}

}  // namespace piano_test
