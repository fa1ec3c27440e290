// Watches the X connection under the window. Xlib ends the process on a
// request about a window that was destroyed from outside and when the
// server goes away; with the watch both only mark what happened, and the
// run ends as closing the window does.
#pragma once

#include <SDL.h>

namespace svc::desktop {

// Starts watching `window`'s X display; nothing on other window systems.
void watch_x11(SDL_Window* window);

// The window was destroyed by someone else.
bool x11_window_gone();

// The connection to the X server is lost: nothing more may be asked of it.
bool x11_display_gone();

}  // namespace svc::desktop
