// tarvel: the analog clock, redrawn on page 1 and copied to page 0 frame
// after frame, until a key, a mouse button or a mouse movement.
#include "clock_face.h"
#include "services.h"

namespace {

// The block of every mouse request, its input and its output at once, so
// between requests it holds the previous results.
svc::RegisterBlock mouse_registers;

// The mouse at the start of the frame (b0, x0, y0) and at its end (b, x, y).
float start_buttons = 0, start_x = 0, start_y = 0;
float end_buttons = 0, end_x = 0, end_y = 0;

// Mouse driver function 3: button status and position.
void sample_mouse(float& buttons, float& x, float& y) {
    mouse_registers.ax = 3;
    svc::call_software_interrupt(0x33, mouse_registers, mouse_registers);
    buttons = mouse_registers.bx;
    x = mouse_registers.cx;
    y = mouse_registers.dx;
}

void tarvel_main() {
    clock_face::start_clock();
    for (;;) {
        sample_mouse(start_buttons, start_x, start_y);
        clock_face::draw_clock_frame();
        sample_mouse(end_buttons, end_x, end_y);
        if (!svc::poll_key().empty()) break;
        if (end_buttons != start_buttons || end_x != start_x || end_y != start_y) break;
    }
    svc::end_program();
}

}  // namespace

int main(int argc, char** argv) { return svc::run_program("tarvel", tarvel_main, argc, argv); }
