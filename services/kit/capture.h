// The pictures a capture saves, the same on every backend: the frame as the
// monitor showed it, at 4:3 in one fixed size whatever the window, or the
// mode's own pixels one to one.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/backend.h"

namespace svc {

// 1280x960: twice 640x480, so mode 12 is whole pixels, and mode 9's 350
// lines come out through the window's own sharp scaling; large enough to
// show every pixel, small enough for a page to make in a frame's time.
inline constexpr int capture_width = 1280;
inline constexpr int capture_height = 960;

// An 8-bit RGB picture, row by row.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The frame at 4:3 in capture_width x capture_height, scaled as the window
// scales it (scaler.h), on the run's colour scale (colour.h).
RgbPicture capture_picture(const Frame& frame);

// The frame's own pixels, one to one (a scripted run's snap).
RgbPicture raw_picture(const Frame& frame);

}  // namespace svc
