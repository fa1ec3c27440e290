// Picture placement, scaling choice and pointer mapping.
#include "kit/view.h"

#include <algorithm>
#include <cmath>

namespace svc {

// Fits a frame into an output area, centred, and maps pointer positions back to frame pixels. The
// Rect from picture_rect() is the kind the scaling and pointer functions take; an empty one means
// there is nothing to show.
Rect picture_rect(int out_w, int out_h, int frame_w, int frame_h, bool square_pixels) {
    if (out_w <= 0 || out_h <= 0 || frame_w <= 0 || frame_h <= 0) return {};
    long aw = square_pixels ? frame_w : 4, ah = square_pixels ? frame_h : 3;
    Rect r;
    // Compares the shapes by cross-multiplying, without fractions: 1920x1080 at 4:3 gives 5760 >
    // 4320, so the height fills and the width is 1440, at x 240.
    if (long(out_w) * ah <= long(out_h) * aw) {
        r.w = out_w;
        r.h = int(std::max(1L, (long(out_w) * ah + aw / 2) / aw));
    } else {
        r.h = out_h;
        r.w = int(std::max(1L, (long(out_h) * aw + ah / 2) / ah));
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

Scaling scaling_for(const Rect& picture, int frame_w, int frame_h) {
    Scaling s;
    if (frame_w <= 0 || frame_h <= 0) return s;
    if (picture.w % frame_w == 0 && picture.h % frame_h == 0) return s;
    s.direct = false;
    // Rounds up to whole multiples: a 320x200 frame in a 1440x1080 picture gives 1600x1200.
    s.prescale_w = frame_w * std::max(1, (picture.w + frame_w - 1) / frame_w);
    s.prescale_h = frame_h * std::max(1, (picture.h + frame_h - 1) / frame_h);
    return s;
}

Pixel pixel_at(const Rect& picture, int frame_w, int frame_h, double px, double py) {
    if (picture.w <= 0 || picture.h <= 0) return {};
    // Points in the margins are clamped to the nearest edge pixel.
    int x = int(std::floor((px - picture.x) * frame_w / picture.w));
    int y = int(std::floor((py - picture.y) * frame_h / picture.h));
    return {std::clamp(x, 0, frame_w - 1), std::clamp(y, 0, frame_h - 1)};
}

bool over_picture(const Rect& picture, double px, double py) {
    return px >= picture.x && px < picture.x + picture.w && py >= picture.y && py < picture.y + picture.h;
}

// 1920x1080 gives min(3, 2) = 2; areas under 640x480 still give 1.
int window_multiple(int usable_w, int usable_h) { return std::max(1, std::min(usable_w / 640, usable_h / 480)); }

}  // namespace svc
