// The presenter: frame to texture, texture to the window.
#include "presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colour.h"

namespace svc::desktop {

Presenter::Presenter(SDL_Window* window, bool square_pixels) : square_(square_pixels) { make_renderer(window); }

Presenter::~Presenter() {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
}

// A graphics card draws the picture when there is one; a renderer that
// only emulates one on the processor costs more than plain copies.
void Presenter::make_renderer(SDL_Window* window) {
    // Probing an emulated card must not leave a pool of its drawing
    // threads behind.
    setenv("LP_NUM_THREADS", "0", 0);
    renderer_ = SDL_CreateRenderer(window, -1,
                                   SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ && emulated_graphics_card()) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool Presenter::emulated_graphics_card() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get) return false;
    const char* r = reinterpret_cast<const char*>(get(0x1F01));  // the renderer's name
    if (!r) return false;
    return std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") || std::strstr(r, "Software Rasterizer") ||
           std::strstr(r, "swrast");
}

bool Presenter::take(const Frame& frame) {
    std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
    bool resized = frame.width != frame_w_ || frame.height != frame_h_;
    if (taken_ && !resized && frame.colours == colours_ && pixels_.size() == n &&
        std::equal(pixels_.begin(), pixels_.end(), frame.pixels.begin()))
        return false;
    taken_ = true;
    frame_w_ = frame.width;
    frame_h_ = frame.height;
    colours_ = frame.colours;
    pixels_.assign(frame.pixels.begin(), frame.pixels.begin() + std::ptrdiff_t(n));
    upload(resized);
    return true;
}

void Presenter::upload(bool resized) {
    if (!renderer_) return;
    if (resized || !texture_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_w_, frame_h_);
        if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        argb_.assign(std::size_t(frame_w_) * std::size_t(frame_h_), 0);
    }
    if (!texture_) return;
    std::array<Uint32, 16> lut;
    for (std::size_t c = 0; c < 16; ++c) {
        auto v = [](int x) { return Uint32(component8(x)); };
        lut[c] = 0xFF000000u | v(colours_[c].r) << 16 | v(colours_[c].g) << 8 | v(colours_[c].b);
    }
    for (std::size_t i = 0; i < pixels_.size(); ++i) argb_[i] = lut[pixels_[i] & 15];
    SDL_UpdateTexture(texture_, nullptr, argb_.data(), frame_w_ * 4);
}

void Presenter::restore() {
    if (texture_) upload(false);
    present();
}

void Presenter::output_size(int& w, int& h) const {
    w = h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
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

void Presenter::present() {
    if (render()) SDL_RenderPresent(renderer_);
}

bool Presenter::read_picture(int& width, int& height, std::vector<std::uint8_t>& rgb) {
    if (!render()) return false;
    width = picture_.w;
    height = picture_.h;
    rgb.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    SDL_Rect r{picture_.x, picture_.y, picture_.w, picture_.h};
    bool read = SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
    SDL_RenderPresent(renderer_);
    return read;
}

}  // namespace svc::desktop
