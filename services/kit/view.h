// Where the picture goes in the window, how it is scaled, and where a
// pointer position falls in the picture. Pure arithmetic, no devices.
#pragma once

#include "kit/rect.h"

namespace svc {

// The picture's place in an output of out_w x out_h pixels: the largest
// rectangle of the display aspect that fits, centred, bars around it. The
// aspect is 4:3 (the monitor's), or the frame's own with square pixels.
Rect picture_rect(int out_w, int out_h, int frame_w, int frame_h, bool square_pixels);

// How a frame reaches its rectangle: directly with nearest-pixel scaling
// when both axes are whole multiples; else first enlarged by whole factors
// (prescale_w x prescale_h, at least the rectangle's size) and then brought
// down to the rectangle with linear filtering, so every source pixel keeps
// a sharp body and only its edges blend.
struct Scaling {
    bool direct = true;
    int prescale_w = 0, prescale_h = 0;
};
Scaling scaling_for(const Rect& picture, int frame_w, int frame_h);

// The mode pixel under output pixel (px, py), clamped into the picture.
struct Pixel {
    int x = 0, y = 0;
    bool operator==(const Pixel&) const = default;
};
Pixel pixel_at(const Rect& picture, int frame_w, int frame_h, double px, double py);

// Whether output pixel (px, py) lies on the picture.
bool over_picture(const Rect& picture, double px, double py);

// The default window: the largest whole multiple of 640x480 that fits an
// area of usable_w x usable_h pixels, at least 1.
int window_multiple(int usable_w, int usable_h);

}  // namespace svc
