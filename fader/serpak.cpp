// serpak: the whole screen in one colour, moved round the colour wheel for
// ever; from the second segment on a key or a mouse touch ends it.
#include "fade_cycle.h"
#include "services.h"

namespace {

using fader::FadeStep;

// 0 until the first cycle is over, then 1.
float first_pass_flag = 0;

void serpak_main() {
    svc::clear_screen();
    svc::set_screen_mode(12);
    first_pass_flag = 0;
    svc::set_palette_register(fader::fade_register, 63, 0, 0);
    for (;;) {
        fader::run_fade_segment(1, first_pass_flag == 0 ? FadeStep::bare : FadeStep::full);
        for (int segment = 2; segment <= 6; ++segment) fader::run_fade_segment(segment, FadeStep::full);
        if (first_pass_flag == 0) first_pass_flag = 1;
    }
}

}  // namespace

int main(int argc, char** argv) { return svc::run_program("serpak", serpak_main, argc, argv); }
