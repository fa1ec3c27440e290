// The presenter: turns a Frame into the window's pixels through an SDL
// renderer, scaled into its 4:3 place between black bars.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "backend.h"
#include "view.h"

namespace svc::desktop {

class Presenter {
public:
    // Makes a renderer for `window`; ok() tells whether it could.
    explicit Presenter(SDL_Window* window, bool square_pixels);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    bool ok() const { return renderer_ != nullptr; }

    // Takes `frame` as the picture to show and hands it to the renderer.
    // False, doing nothing, when it is the picture taken before.
    bool take(const Frame& frame);
    // Draws the picture into the window and shows it.
    void present();
    // The renderer lost what it held (device or targets reset): gives it
    // the picture again and shows it.
    void restore();

    // The picture's place in the output, as last drawn.
    const Rect& picture() const { return picture_; }
    int frame_width() const { return frame_w_; }
    int frame_height() const { return frame_h_; }
    // Pixels of the window's output (its size in the display's own pixels).
    void output_size(int& w, int& h) const;

    // The shown picture as 8-bit RGB rows, at its size on the screen;
    // false when there is no picture yet or it cannot be read.
    bool read_picture(int& width, int& height, std::vector<std::uint8_t>& rgb);

private:
    void make_renderer(SDL_Window* window);
    bool emulated_graphics_card();
    void upload(bool resized);
    bool render();
    bool prescaled(const Scaling& s);

    bool square_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    int prescaled_w_ = 0, prescaled_h_ = 0;
    int frame_w_ = 0, frame_h_ = 0;
    bool taken_ = false;
    std::vector<std::uint8_t> pixels_;
    std::array<Rgb, 16> colours_{};
    std::vector<Uint32> argb_;
    Rect picture_;
};

}  // namespace svc::desktop
