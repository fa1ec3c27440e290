// The presenter: frame to the window, by the graphics card or by the scaler.
#include "desktop/presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/colour.h"

namespace svc::desktop {

Presenter::Presenter(SDL_Window* window, bool square_pixels, bool graphics_card)
    : window_(window), square_(square_pixels) {
    if (graphics_card) make_renderer();
    if (!renderer_) surface_ok_ = SDL_GetWindowSurface(window_) != nullptr;
    if (surface_ok_) {
        fill_ = std::make_unique<X11Fill>(window_);
        if (!fill_->ok()) fill_.reset();
    }
    // Under Wayland, where SDL has none, the window's pixels are kept
    // here; a window system with no surface at all still draws through
    // whatever renderer it has.
    if (!renderer_ && !surface_ok_) {
        wayland_ = std::make_unique<WaylandSurface>(window_);
        surface_ok_ = wayland_->ok() && wayland_->surface() != nullptr;
        if (!wayland_->ok()) wayland_.reset();
    }
    if (!renderer_ && !surface_ok_) make_renderer();
}

SDL_Surface* Presenter::window_surface() const {
    return wayland_ ? wayland_->surface() : SDL_GetWindowSurface(window_);
}

void Presenter::send(const SDL_Rect* r) {
    if (wayland_)
        wayland_->send(r);
    else if (r)
        SDL_UpdateWindowSurfaceRects(window_, r, 1);
    else
        SDL_UpdateWindowSurface(window_);
}

Presenter::~Presenter() {
    if (staging_) SDL_FreeSurface(staging_);
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
}

void Presenter::make_renderer() {
    renderer_ = SDL_CreateRenderer(window_, -1,
                                   SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
}

bool Presenter::take(const Frame& frame) {
    std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
    if (frame.pixels.size() < n) return false;
    bool resized = frame.width != frame_w_ || frame.height != frame_h_;
    bool recoloured = frame.colours != colours_;
    // The services say what changed from the frame shown before, which is
    // the one taken here before unless forget() came between.
    Rect changed = frame.changed;
    if (!taken_ || resized) {
        changed = {0, 0, frame.width, frame.height};
    } else {
        if (changed.empty() && !recoloured) return false;
        if (recoloured) changed = {0, 0, frame.width, frame.height};
    }
    // What is not shown yet adds to what changes now.
    if (!resized) changed = united(changed, changed_);
    changed_ = changed;
    taken_ = true;
    frame_w_ = frame.width;
    frame_h_ = frame.height;
    colours_ = frame.colours;
    // The services keep the frame until the next one: it is read there.
    pixels_ = frame.pixels.first(n);
    if (renderer_) upload(resized);
    return true;
}

void Presenter::forget() {
    taken_ = false;
    pixels_ = {};
    changed_ = {};
}

std::array<std::uint32_t, 16> Presenter::pixel_values(const SDL_PixelFormat* format) const {
    return colour_table(colours_, [format](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return SDL_MapRGB(format, r, g, b);
    });
}

void Presenter::upload(bool resized) {
    if (resized || !texture_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_w_, frame_h_);
        if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        argb_.assign(std::size_t(frame_w_) * std::size_t(frame_h_), 0);
    }
    if (!texture_) return;
    auto lut = colour_table(colours_, pack_argb);
    for (std::size_t i = 0; i < pixels_.size(); ++i) argb_[i] = lut[pixels_[i] & 15];
    SDL_UpdateTexture(texture_, nullptr, argb_.data(), frame_w_ * 4);
}

void Presenter::restore() {
    if (texture_) upload(false);
    present();
}

void Presenter::output_size(int& w, int& h) const {
    w = h = 0;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    } else if (surface_ok_) {
        if (SDL_Surface* s = window_surface()) {
            w = s->w;
            h = s->h;
        }
    }
}

// Draws the picture into the window's back buffer; false if there is none.
bool Presenter::render() {
    if (!renderer_ || !texture_) return false;
    int ow = 0, oh = 0;
    output_size(ow, oh);
    picture_ = picture_rect(ow, oh, frame_w_, frame_h_, square_);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{picture_.x, picture_.y, picture_.w, picture_.h};
    Scaling s = scaling_for(picture_, frame_w_, frame_h_);
    if (!s.direct && prescaled(s)) {
        SDL_SetRenderTarget(renderer_, prescaled_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
    } else {
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    return true;
}

bool Presenter::prescaled(const Scaling& s) {
    if (prescaled_ && prescaled_w_ == s.prescale_w && prescaled_h_ == s.prescale_h) return true;
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, s.prescale_w, s.prescale_h);
    prescaled_w_ = s.prescale_w;
    prescaled_h_ = s.prescale_h;
    if (!prescaled_) return false;
    SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    return true;
}

// Only the pixels the scaler reaches are written, straight into the
// window's surface when it holds 32-bit pixels of 8-bit channels; only
// they are sent to the display, unless the whole window must be or they
// are half of it or more.
bool Presenter::draw_surface(bool whole) {
    SDL_Surface* s = surface_ok_ && taken_ ? window_surface() : nullptr;
    // A window's surface is made anew at each size, as large as the window.
    starved_ = surface_ok_ && taken_ && !s && std::strstr(SDL_GetError(), "Out of memory");
    if (!s) return false;
    Rect picture = picture_rect(s->w, s->h, frame_w_, frame_h_, square_);
    if (s->w != surface_w_ || s->h != surface_h_ || !(picture == picture_)) drawn_whole_ = shown_whole_ = false;
    picture_ = picture;
    surface_w_ = s->w;
    surface_h_ = s->h;
    if (fill_display(s, picture, whole || !shown_whole_)) {
        shown_whole_ = true;
        return true;
    }
    if (!drawn_whole_) whole = true;
    scaler_.layout(frame_w_, frame_h_, picture.w, picture.h);
    const SDL_PixelFormat* f = s->format;
    bool direct = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 && f->Rshift % 8 == 0 &&
                  f->Gshift % 8 == 0 && f->Bshift % 8 == 0;
    // After fills the surface's picture is drawn again whole; its bars
    // are black still.
    Rect from = whole || surface_behind_ ? Rect{0, 0, frame_w_, frame_h_} : changed_;
    changed_ = {};
    surface_behind_ = false;
    if (whole) SDL_FillRect(s, nullptr, SDL_MapRGB(f, 0, 0, 0));
    Rect drawn;
    if (direct) {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                                      std::ptrdiff_t(picture.y) * s->pitch) + picture.x;
        drawn = scaler_.draw(pixels_.data(), pixel_values(f), from, out, s->pitch / 4);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
        if (!staging_ || staging_->w != picture.w || staging_->h != picture.h) {
            if (staging_) SDL_FreeSurface(staging_);
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, picture.w, picture.h, 32, SDL_PIXELFORMAT_ARGB8888);
            from = {0, 0, frame_w_, frame_h_};
        }
        if (!staging_) return false;
        drawn = scaler_.draw(pixels_.data(), pixel_values(staging_->format), from,
                             static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4);
        SDL_Rect src{drawn.x, drawn.y, drawn.w, drawn.h}, dst{picture.x + drawn.x, picture.y + drawn.y, 0, 0};
        if (drawn.w > 0) SDL_BlitSurface(staging_, &src, s, &dst);
    }
    drawn_whole_ = shown_whole_ = true;
    if (whole) {
        send(nullptr);
    } else if (drawn.w > 0 && drawn.h > 0) {
        // An X server copies a whole window in one move but a part of it
        // through a slower path: measured under Xvfb, a large part costs it
        // more than the whole window does. Only a small part goes alone.
        SDL_Rect r{picture.x + drawn.x, picture.y + drawn.y, drawn.w, drawn.h};
        send(2LL * r.w * r.h >= 1LL * s->w * s->h ? nullptr : &r);
    }
    return true;
}

// One colour number everywhere: the display fills the picture's place (and
// the bars, when the whole window is drawn) without a pixel of the surface.
// The surface's picture is left as it was, to be drawn whole the next time
// it is sent.
bool Presenter::fill_display(SDL_Surface* s, const Rect& picture, bool whole) {
    if (!fill_ || !fill_->ok() || pixels_.empty() || s->format->BytesPerPixel != 4) return false;
    // Each colour number the same as the next: one number throughout.
    if (std::memcmp(pixels_.data(), pixels_.data() + 1, pixels_.size() - 1) != 0) return false;
    std::uint32_t colour = pixel_values(s->format)[pixels_[0] & 15];
    SDL_Rect all{0, 0, s->w, s->h}, place{picture.x, picture.y, picture.w, picture.h};
    if (whole && !fill_->fill(all, SDL_MapRGB(s->format, 0, 0, 0))) return false;
    if (!fill_->fill(place, colour)) return false;
    changed_ = {};
    surface_behind_ = true;
    return true;
}

void Presenter::present() {
    if (renderer_) {
        if (render()) SDL_RenderPresent(renderer_);
        return;
    }
    draw_surface(true);
}

void Presenter::present_changes() {
    if (renderer_) {
        present();
        return;
    }
    draw_surface(false);
}

bool Presenter::shown_frame(Frame& frame) const {
    if (!taken_) return false;
    frame = Frame{};
    frame.width = frame_w_;
    frame.height = frame_h_;
    frame.pixels = pixels_;
    frame.colours = colours_;
    return true;
}

}  // namespace svc::desktop
