// The X watch: an error handler for the destroyed window, an I/O error
// exit handler that returns instead of ending the process, the server held
// while the window goes, and the pointer's place in the X events.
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
Display* watched_display = nullptr;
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
    watched_display = info.info.x11.display;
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

bool x11_with_window_held(const std::function<void()>& request) {
    if (window_gone || display_gone) return false;
#ifdef SESTICA_HAVE_X11
    if (watched_display && watched) {
        // Unmapping is not the window manager's to grant, so the unmap's
        // event comes while the server is held. The attributes are a round
        // trip: an error about the window has marked it gone when they
        // return.
        XGrabServer(watched_display);
        XWindowAttributes attributes;
        bool there = XGetWindowAttributes(watched_display, watched, &attributes) != 0 && !window_gone && !display_gone;
        if (there) request();
        if (!display_gone) {
            XUngrabServer(watched_display);
            XFlush(watched_display);
        }
        return there;
    }
#endif
    request();
    return true;
}

bool x11_pointer_place(const SDL_SysWMmsg* msg, int& x, int& y) {
#ifdef SESTICA_HAVE_X11
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& e = msg->msg.x11.event;
    switch (e.type) {
    case MotionNotify:
        x = e.xmotion.x_root;
        y = e.xmotion.y_root;
        return true;
    case EnterNotify:
    case LeaveNotify:
        x = e.xcrossing.x_root;
        y = e.xcrossing.y_root;
        return true;
    default: return false;
    }
#else
    (void)msg;
    (void)x;
    (void)y;
    return false;
#endif
}

}  // namespace svc::desktop
