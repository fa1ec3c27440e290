// gindle: the colour fader of serpak, ended by a key at any step; the mouse
// is watched only in the last segment of each cycle (magenta to red).
#include "fade_cycle.h"
#include "services.h"

namespace {

using fader::FadeStep;

void gindle_main() {
    svc::clear_screen();
    svc::set_screen_mode(12);
    svc::set_palette_register(fader::fade_register, 63, 0, 0);
    for (;;) {
        for (int segment = 1; segment <= 5; ++segment) fader::run_fade_segment(segment, FadeStep::key);
        fader::run_fade_segment(6, FadeStep::full);
    }
}

}  // namespace

int main(int argc, char** argv) { return svc::run_program("gindle", gindle_main, argc, argv); }
