// Whether a graphics card draws for the display, asked in a child process:
// a driver that only emulates one on the processor, with its large heap and
// its writable and executable code pages, is never loaded into the program.
#pragma once

namespace svc::desktop {

// Whether the device folder `dev` ("/dev") holds a graphics card's device:
// without one no card can render, and nothing needs asking.
bool graphics_device_in(const char* dev);

// Starts asking, in a child made with SDL's hints as they are set now;
// called before SDL's video starts and while the process has one thread.
// Where the machine has no graphics card's device the answer is known
// without a child: none renders.
void start_renderer_probe();

// True when a graphics card renders for the display; false when only an
// emulated one does, when there is none, or when the child does not answer
// within a few seconds. Asks once; later calls give the same answer.
bool graphics_card_renders();

// Ends the child if it is still asking (the program ends first).
void end_renderer_probe();

}  // namespace svc::desktop
