// mondel: a piano of eight white and five black keys on the PC speaker.
//
// The user first names a key for each of the 13 notes from C to the next C
// and for octave down and octave up; then every named key shows its piano key
// pressed, sounds the note, holds it a tenth of a second and lets it go. The
// octave number stands above the keyboard; Esc ends the program.
#include <string>

#include "services.h"

namespace {

// ---------------------------------------------------------------- program-wide values

// The key slots, in the order their prompts are asked.
enum KeySlot { C, Cis, D, Es, E, F, Fis, G, Gis, A, B, H, C2, octave_down, octave_up, slot_count };

// The key text assigned to each slot; written once by Key assignment.
std::string key_slots[slot_count];

// The octave shown above the keyboard, 1..6.
short shown_octave;

// How long a played key stays pressed after its note, in seconds.
float hold_time;

const char* const prompts[slot_count] = {
    "Pritisni tipku za ton C",   "Pritisni tipku za ton Cis", "Pritisni tipku za ton D",
    "Pritisni tipku za ton Es",  "Pritisni tipku za ton E",   "Pritisni tipku za ton F",
    "Pritisni tipku za ton Fis", "Pritisni tipku za ton G",   "Pritisni tipku za ton Gis",
    "Pritisni tipku za ton A",   "Pritisni tipku za ton B",   "Pritisni tipku za ton H",
    "Pritisni tipku za ton C2",  "Pritisni tipku za oktavu dolje", "Pritisni tipku za oktavu gore",
};

// One filled box of a piano key, both corners inside.
struct Box {
    int x1, y1, x2, y2;
};

// A note slot: its music string, its colours when pressed and when not, and
// the one or two boxes that cover the key inside a one-pixel rim.
struct PianoKey {
    const char* music;
    int pressed_colour;
    int normal_colour;
    int box_count;
    Box boxes[2];
};

const PianoKey piano_keys[13] = {
    {"C", 0, 15, 2, {{81, 121, 116, 359}, {117, 262, 138, 359}}},
    {"C+", 15, 0, 1, {{119, 121, 151, 259}}},
    {"D", 0, 15, 2, {{142, 262, 198, 359}, {154, 121, 186, 262}}},
    {"E-", 15, 0, 1, {{189, 121, 221, 259}}},
    {"E", 0, 15, 2, {{224, 121, 258, 262}, {202, 262, 258, 359}}},
    {"F", 0, 15, 2, {{262, 121, 296, 262}, {262, 262, 318, 359}}},
    {"F+", 15, 0, 1, {{299, 121, 331, 259}}},
    {"G", 0, 15, 2, {{334, 121, 361, 262}, {322, 262, 378, 359}}},
    {"G+", 15, 0, 1, {{364, 121, 396, 259}}},
    {"A", 0, 15, 2, {{399, 121, 426, 262}, {382, 262, 438, 359}}},
    {"B-", 15, 0, 1, {{429, 121, 461, 259}}},
    {"B", 0, 15, 2, {{464, 121, 498, 262}, {442, 262, 498, 359}}},
    {"> C <", 0, 15, 1, {{502, 121, 558, 359}}},
};

// The black keys as Draw keyboard screen draws them: Cis, Es, Fis, Gis, B.
const Box black_keys[5] = {
    {118, 120, 152, 260}, {188, 120, 222, 260}, {298, 120, 332, 260}, {363, 120, 397, 260}, {428, 120, 462, 260},
};

const std::string escape_key = "\x1b";

// Seconds from midnight to midnight: the timer starts again from 0 there.
constexpr double seconds_per_day = 86400;

// ---------------------------------------------------------------- operations

void open_piano_screen() { svc::set_screen_mode(12); }

std::string wait_for_key() {
    std::string key;
    while (key.empty()) key = svc::poll_key();
    return key;
}

void key_assignment() {
    for (int slot = 0; slot < slot_count; ++slot) {
        svc::print_text(prompts[slot]);
        key_slots[slot] = wait_for_key();
    }
}

void show_octave(short octave) {
    svc::locate_cursor(7, 40);
    svc::print_text(std::to_string(octave));
}

void draw_keyboard_screen(short octave) {
    svc::clear_screen();
    svc::draw_line(svc::at(80, 120), svc::at(560, 360), 15, svc::LineKind::filled_box);
    for (int i = 0; i <= 7; ++i) {
        int x = 140 + 60 * i;
        svc::draw_line(svc::at(x, 120), svc::at(x, 360), 0, svc::LineKind::line);
    }
    for (const Box& k : black_keys)
        svc::draw_line(svc::at(k.x1, k.y1), svc::at(k.x2, k.y2), 0, svc::LineKind::filled_box);
    svc::play_music_string("P64 O3 L50 T120");
    svc::locate_cursor(6, 37);
    svc::print_text("OKTAVA:");
    svc::locate_cursor(26, 25);
    svc::print_text("Pritisni ESC bilo kada za izlazak.");
    show_octave(octave);
}

void draw_piano_key(const PianoKey& key, int colour) {
    for (int i = 0; i < key.box_count; ++i) {
        const Box& b = key.boxes[i];
        svc::draw_line(svc::at(b.x1, b.y1), svc::at(b.x2, b.y2), colour, svc::LineKind::filled_box);
    }
}

// Waits until the timer has moved on by `seconds`. A reading below the start
// means the clock passed midnight and started again from 0: the day goes on.
void wait_hold_time(float seconds) {
    float start = svc::read_timer();
    for (;;) {
        double passed = double(svc::read_timer()) - double(start);
        if (passed < 0) passed += seconds_per_day;
        if (passed >= double(seconds)) return;
    }
}

[[noreturn]] void playing_loop() {
    for (;;) {
        std::string k = wait_for_key();
        // Note slots first, then octave up before octave down.
        int slot = slot_count;
        for (int s = C; s <= C2 && slot == slot_count; ++s)
            if (k == key_slots[s]) slot = s;
        if (slot == slot_count && k == key_slots[octave_up]) slot = octave_up;
        if (slot == slot_count && k == key_slots[octave_down]) slot = octave_down;

        if (slot <= C2) {
            const PianoKey& key = piano_keys[slot];
            draw_piano_key(key, key.pressed_colour);
            svc::play_music_string(key.music);
            wait_hold_time(hold_time);
            draw_piano_key(key, key.normal_colour);
        } else if (slot == octave_up) {
            short candidate = short(shown_octave + 1);
            if (candidate != 7) shown_octave = candidate;
            svc::play_music_string(">");
            show_octave(shown_octave);
        } else if (slot == octave_down) {
            short candidate = short(shown_octave - 1);
            if (candidate != 0) shown_octave = candidate;
            svc::play_music_string("<");
            show_octave(shown_octave);
        }

        if (k == escape_key) svc::end_program();
    }
}

// ---------------------------------------------------------------- main routine

void mondel_main() {
    open_piano_screen();
    shown_octave = 3;
    hold_time = 0.1f;
    key_assignment();
    draw_keyboard_screen(shown_octave);
    playing_loop();
}

}  // namespace

int main(int argc, char** argv) { return svc::run_program("mondel", mondel_main, argc, argv); }
