// The window's fills, asked of the X server on the connection SDL opened.
#include "desktop/x11_fill.h"

#include <SDL_syswm.h>

#include "desktop/x11_watch.h"

#ifdef SESTICA_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace svc::desktop {

// Draws filled rectangles straight on the window's X server, with a graphics context of its own on
// the display SDL holds. The constructor stores its handles only for an X11 window whose context
// was made, so a null gc_ means nothing can be filled. fill() asks ok() first, which also consults
// the X watch.
X11Fill::X11Fill(SDL_Window* window) {
#ifdef SESTICA_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || x11_display_gone()) return;
    Display* d = info.info.x11.display;
    GC gc = XCreateGC(d, info.info.x11.window, 0, nullptr);
    if (!gc) return;
    display_ = d;
    window_ = info.info.x11.window;
    gc_ = gc;
#else
    (void)window;
#endif
}

X11Fill::~X11Fill() {
#ifdef SESTICA_HAVE_X11
    if (gc_ && !x11_display_gone()) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
#endif
}

bool X11Fill::ok() const { return gc_ != nullptr && !x11_display_gone() && !x11_window_gone(); }

bool X11Fill::fill(const SDL_Rect& r, std::uint32_t pixel) {
#ifdef SESTICA_HAVE_X11
    if (!ok()) return false;
    auto* d = static_cast<Display*>(display_);
    auto gc = static_cast<GC>(gc_);
    XSetForeground(d, gc, pixel);
    // X takes sizes as unsigned, so a negative width would become a huge one.
    if (r.w > 0 && r.h > 0) XFillRectangle(d, window_, gc, r.x, r.y, unsigned(r.w), unsigned(r.h));
    XSync(d, False);
    return !x11_display_gone();
#else
    (void)r;
    (void)pixel;
    return false;
#endif
}

}  // namespace svc::desktop
