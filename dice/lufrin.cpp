// lufrin: throws one die on the graphics screen, again on every key, until Esc.
#include "services.h"

#include <cmath>
#include <string>

namespace {

const char* const heading = "                                 Bacanje kocke:";
const char* const exit_hint = "Za izlazak iz aplikacije pritisni tipku ESC bilo kada.";

const int pip_radius = 25;

std::string key_text;  // the last result of Poll key
int face_value = 1;    // 1 to 6, drawn anew for every throw

// Draw circle with colour 0 around a pip's centre.
void draw_pip_circle(int x, int y) { svc::draw_circle(svc::at(x, y), pip_radius, 0); }

// Flood fill from a pip's centre, colour 0 up to colour 0.
void fill_pip(int x, int y) { svc::flood_fill(svc::at(x, y), 0, 0); }

// Take the face value from the next random number.
void throw_face() {
    float r = svc::next_random_number();
    face_value = int(std::floor(double(r) * 6)) + 1;
}

// The white square, the pips of the face value, the black outline.
void draw_die() {
    svc::draw_line(svc::step(-100, -100), svc::step(200, 200), 15, svc::LineKind::filled_box);

    switch (face_value) {
        case 1:
            draw_pip_circle(320, 240);
            fill_pip(320, 240);
            break;
        case 2:
            draw_pip_circle(280, 200);
            draw_pip_circle(360, 280);
            fill_pip(280, 200);
            fill_pip(360, 280);
            break;
        case 3:
            draw_pip_circle(260, 180);
            draw_pip_circle(320, 240);
            draw_pip_circle(380, 300);
            fill_pip(260, 180);
            fill_pip(320, 240);
            fill_pip(380, 300);
            break;
        case 4:
            draw_pip_circle(260, 180);
            draw_pip_circle(380, 300);
            draw_pip_circle(380, 180);
            draw_pip_circle(260, 300);
            fill_pip(260, 180);
            fill_pip(380, 180);
            fill_pip(380, 300);
            fill_pip(260, 300);
            break;
        case 5:
            draw_pip_circle(260, 180);
            draw_pip_circle(380, 300);
            draw_pip_circle(380, 180);
            draw_pip_circle(260, 300);
            draw_pip_circle(320, 240);
            fill_pip(260, 180);
            fill_pip(380, 180);
            fill_pip(380, 300);
            fill_pip(260, 300);
            fill_pip(320, 240);
            break;
        case 6:
            draw_pip_circle(280, 175);
            draw_pip_circle(360, 175);
            draw_pip_circle(280, 240);
            draw_pip_circle(360, 240);
            draw_pip_circle(280, 305);
            draw_pip_circle(360, 305);
            fill_pip(280, 175);
            fill_pip(360, 175);
            fill_pip(280, 240);
            fill_pip(360, 240);
            fill_pip(280, 305);
            fill_pip(360, 305);
            break;
    }

    svc::draw_line(svc::at(221, 141), svc::at(419, 339), 0, svc::LineKind::box);
}

// Poll key, without pause, until a key comes.
void wait_for_key() {
    do {
        key_text = svc::poll_key();
    } while (key_text.empty());
}

void lufrin_main() {
    svc::clear_screen();
    svc::set_screen_mode(12);

    for (;;) {
        svc::clear_screen();
        key_text = svc::poll_key();  // a key typed ahead is dropped here

        svc::print_text("");
        svc::print_text("");
        svc::print_text(heading);
        svc::locate_cursor(1, 14);
        svc::print_text(exit_hint);

        svc::seed_random_generator(svc::read_timer());
        throw_face();
        draw_die();

        wait_for_key();
        if (key_text == "\x1b") break;
    }

    svc::set_screen_mode(0);
    svc::end_program();
}

}  // namespace

int main(int argc, char** argv) { return svc::run_program("lufrin", lufrin_main, argc, argv); }
