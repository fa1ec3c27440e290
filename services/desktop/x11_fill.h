// Fills parts of a window on its X server directly. A picture of one colour
// then costs the server a fill of its pixels, not the copy of every one of
// them from the window's surface, and costs the program no pixel at all.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace svc::desktop {

class X11Fill {
public:
    // Fills in `window`; nothing can be filled off X.
    explicit X11Fill(SDL_Window* window);
    ~X11Fill();
    X11Fill(const X11Fill&) = delete;
    X11Fill& operator=(const X11Fill&) = delete;

    bool ok() const;

    // Fills rectangle `r` of the window with the X pixel value `pixel`
    // (the window surface's own value of the colour) and waits until the
    // server has done it, as a surface's update does. False when it could
    // not be asked.
    bool fill(const SDL_Rect& r, std::uint32_t pixel);

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
};

}  // namespace svc::desktop
