// The presenter: turns a Frame into the window's pixels, scaled into its
// 4:3 place between black bars. Where a graphics card renders, through an
// SDL renderer; elsewhere the scaler writes the window's own pixels in one
// pass and only the part of the picture that changed is sent.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kit/backend.h"
#include "kit/scaler.h"
#include "kit/view.h"
#include "desktop/wayland_surface.h"
#include "desktop/x11_fill.h"

namespace svc::desktop {

class Presenter {
public:
    // Draws in `window` through a graphics card's renderer when
    // `graphics_card` says one renders, else into the window's surface;
    // ok() tells whether it could.
    Presenter(SDL_Window* window, bool square_pixels, bool graphics_card);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    bool ok() const { return renderer_ != nullptr || surface_ok_; }

    // Takes `frame` as the picture to show, and its changed part as what to
    // draw; it reads the frame's pixels where the services keep them, until
    // the next take() or forget(). False, doing nothing, when it is the
    // picture taken before.
    bool take(const Frame& frame);
    // The services show a frame that is not taken (the text screen): the
    // frame taken before is no longer theirs to read, and the next is drawn
    // whole.
    void forget();
    // Draws the whole window (picture and bars) and shows it.
    void present();
    // Draws and shows what changed since the picture last shown.
    void present_changes();
    // The renderer lost what it held (device or targets reset): gives it
    // the picture again and shows it.
    void restore();

    // The window's pixels could not be had at its size when it last drew
    // (no memory for them), so nothing was drawn. Window asks after each
    // drawing.
    bool starved() const { return starved_; }

    // The picture's place in the output, as last drawn.
    const Rect& picture() const { return picture_; }
    int frame_width() const { return frame_w_; }
    int frame_height() const { return frame_h_; }
    // Pixels of the window's output (its size in the display's own pixels).
    void output_size(int& w, int& h) const;

    // The frame last taken, its pixels valid until the next take() or
    // forget(); false when none was.
    bool shown_frame(Frame& frame) const;

private:
    // The graphics card's way.
    void make_renderer();
    void upload(bool resized);
    bool render();
    bool prescaled(const Scaling& s);
    // The window surface's way; false when there is nothing to draw on.
    bool draw_surface(bool whole);
    // A picture of one colour number, filled on the display itself; false
    // where that cannot be done and the surface's way must.
    bool fill_display(SDL_Surface* s, const Rect& picture, bool whole);
    std::array<std::uint32_t, 16> pixel_values(const SDL_PixelFormat* format) const;

    SDL_Window* window_;
    bool square_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    int prescaled_w_ = 0, prescaled_h_ = 0;
    int frame_w_ = 0, frame_h_ = 0;
    bool taken_ = false;
    std::span<const std::uint8_t> pixels_;  // the frame taken, where the services keep it
    std::array<Rgb, 16> colours_{};
    std::vector<Uint32> argb_;
    Rect picture_;

    bool surface_ok_ = false;
    bool starved_ = false;
    Scaler scaler_;
    Rect changed_;                     // of the frame, not yet shown
    bool drawn_whole_ = false;         // the surface holds the bars and a picture
    bool shown_whole_ = false;         // the display shows the bars and a picture
    int surface_w_ = 0, surface_h_ = 0;
    SDL_Surface* staging_ = nullptr;   // for a window whose pixels are not 32-bit
    std::unique_ptr<X11Fill> fill_;    // the display's own fills, where there are any
    // Under Wayland the window's pixels are the presenter's own.
    std::unique_ptr<WaylandSurface> wayland_;
    SDL_Surface* window_surface() const;
    // Shows rectangle `r` of the window's pixels, all of them when null.
    void send(const SDL_Rect* r);
    bool surface_behind_ = false;      // the display shows a fill the surface's picture lacks
};

}  // namespace svc::desktop
