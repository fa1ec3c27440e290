// quimbo: the analog clock of tarvel that ignores the mouse and ends only
// on Esc; every other key is taken and ignored, one per frame.
#include "clock_face.h"
#include "services.h"

namespace {

void quimbo_main() {
    clock_face::start_clock();
    for (;;) {
        clock_face::draw_clock_frame();
        if (svc::poll_key() == "\x1b") break;
    }
    svc::end_program();
}

}  // namespace

int main(int argc, char** argv) { return svc::run_program("quimbo", quimbo_main, argc, argv); }
