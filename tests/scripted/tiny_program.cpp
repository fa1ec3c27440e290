// A tiny program on the services alone, for the scripted-run contract:
// a picture, a palette write, a text, a page copy, a tune, keys until Esc.
#include "services.h"

namespace {

void tiny_main() {
    svc::set_screen_mode(9, 0, 1, 0);
    svc::set_palette_register(4, 63, 0, 0);
    svc::draw_line(svc::at(10, 10), svc::at(100, 50), 4, svc::LineKind::filled_box);
    svc::draw_circle(svc::at(320, 175), 50, 14);
    svc::locate_cursor(21, 35);
    svc::print_text("12:34:56:550");
    svc::copy_page(1, 0);
    svc::play_music_string("O4 L4 T120 C");
    for (;;) {
        std::string key = svc::poll_key();
        if (key == "\x1b") break;
    }
    svc::end_program();
}

}  // namespace

int main() { return svc::run_program("tinyprog", tiny_main); }
