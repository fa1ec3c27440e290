// Watches the X connection under the window. Xlib ends the process on a
// request about a window that was destroyed from outside and when the
// server goes away; with the watch both only mark what happened, and the
// run ends as closing the window does. It also holds the server while the
// window is taken down, and reads the pointer's place from the X events.
#pragma once

#include <SDL.h>

#include <functional>

namespace svc::desktop {

// Starts watching `window`'s X display; nothing on other window systems.
void watch_x11(SDL_Window* window);

// The window was destroyed by someone else.
bool x11_window_gone();

// The connection to the X server is lost: nothing more may be asked of it.
bool x11_display_gone();

// Runs `request`, an SDL call that unmaps or destroys the window (SDL then
// waits for the window's UnmapNotify without a timeout), with the X server
// held for this client alone from the check that the window still exists
// to the end of the call, so no other client can destroy it in between.
// False, with `request` not run, when the window or its display is gone.
// Not for showing the window: the window manager must answer that. Off X,
// `request` simply runs. Window calls it to hide and to close.
bool x11_with_window_held(const std::function<void()>& request);

// Where the pointer was on the screen when the X server sent `msg` (an
// SDL_SYSWMEVENT's message): the root coordinates of a motion or a
// crossing, which come from the server with the event, while SDL's window
// coordinates rest on where SDL believes the window is. False for any other
// event and off X. Input calls it for each such event.
bool x11_pointer_place(const SDL_SysWMmsg* msg, int& x, int& y);

}  // namespace svc::desktop
