// The X watch: an error handler for the destroyed window and an I/O error
// exit handler that returns instead of ending the process.
#include "desktop/x11_watch.h"

#include <SDL_syswm.h>

#include <atomic>

#ifdef SESTICA_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace svc::desktop {

namespace {

std::atomic<bool> window_gone{false};
std::atomic<bool> display_gone{false};

#ifdef SESTICA_HAVE_X11
XID watched = 0;
XErrorHandler previous_error = nullptr;

int on_error(Display* d, XErrorEvent* e) {
    // A request about our window, or anything once it is gone, is the
    // window's end and no reason to end the process.
    bool about_window = (e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == watched;
    if (about_window) window_gone = true;
    if (about_window || window_gone || display_gone) return 0;
    return previous_error ? previous_error(d, e) : 0;
}

int on_io_error(Display*) {
    display_gone = true;
    return 0;
}

void on_io_error_exit(Display*, void*) { display_gone = true; }
#endif

}  // namespace

void watch_x11(SDL_Window* window) {
#ifdef SESTICA_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    XErrorHandler before = XSetErrorHandler(on_error);
    if (before != on_error) previous_error = before;
    XSetIOErrorHandler(on_io_error);
    // Returning from here, not exiting: the display stays marked as lost
    // and Xlib answers nothing more on it.
    XSetIOErrorExitHandler(info.info.x11.display, on_io_error_exit, nullptr);
#else
    (void)window;
#endif
}

bool x11_window_gone() { return window_gone; }

bool x11_display_gone() { return display_gone; }

}  // namespace svc::desktop
