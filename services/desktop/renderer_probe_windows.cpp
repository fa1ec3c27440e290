// The renderer's choice on Windows: every Windows has Direct3D, drawn by the
// graphics card's driver or, with none, by the system's own on the
// processor (its basic render driver), which the system ships and loads in
// any case; neither needs keeping out of the program. So nothing is asked
// in a child: SDL's accelerated renderer is taken, and the window's surface
// when that cannot be made.
#include "desktop/renderer_probe.h"

namespace svc::desktop {

void start_renderer_probe() {}

bool graphics_card_renders() { return true; }

void end_renderer_probe() {}

}  // namespace svc::desktop
