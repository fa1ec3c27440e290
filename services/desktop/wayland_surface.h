// A window's own pixels under Wayland, in shared memory the compositor
// reads (wl_shm), as SDL's window surface is under X. SDL 2.26 has no
// surface of its own for a Wayland window: it would draw the window through
// an OpenGL renderer, an emulated one where no graphics card renders (its
// threads drawing the whole window every frame, its code pages written and
// run). Here the program's pixels are kept between frames and each part
// sent goes to a buffer the compositor is not reading, then to the window.
#pragma once

#include <SDL.h>

#include <memory>

namespace svc::desktop {

#ifdef SESTICA_HAVE_WAYLAND
class WaylandSurface {
public:
    // For `window`'s Wayland surface; ok() is false off Wayland and where
    // the compositor gives no shared memory.
    explicit WaylandSurface(SDL_Window* window);
    ~WaylandSurface();
    WaylandSurface(const WaylandSurface&) = delete;
    WaylandSurface& operator=(const WaylandSurface&) = delete;

    bool ok() const;

    // The window's pixels at its size in the display's own pixels, 32-bit,
    // as drawn so far (made anew, black, when the size changes); null when
    // there is no memory for them.
    SDL_Surface* surface();

    // Shows rectangle `r` of the pixels (all of them when null) in the
    // window.
    void send(const SDL_Rect* r);

private:
    struct Connection;
    std::unique_ptr<Connection> c_;
};
#else
// Built without Wayland: there is no Wayland window to draw in.
class WaylandSurface {
public:
    explicit WaylandSurface(SDL_Window*) {}
    bool ok() const { return false; }
    SDL_Surface* surface() { return nullptr; }
    void send(const SDL_Rect*) {}
};
#endif

}  // namespace svc::desktop
