// Whether a graphics card draws for the display, asked in a child process:
// a driver that only emulates one on the processor, with its large heap and
// its writable and executable code pages, is never loaded into the program.
#pragma once

namespace svc::desktop {

// Starts asking, in a child made with SDL's hints as they are set now;
// called before SDL's video starts and while the process has one thread.
void start_renderer_probe();

// True when a graphics card renders for the display; false when only an
// emulated one does, when there is none, or when the child does not answer
// within a few seconds. Asks once; later calls give the same answer.
bool graphics_card_renders();

// Ends the child if it is still asking (the program ends first).
void end_renderer_probe();

}  // namespace svc::desktop
