// Fuzzes the desktop's view arithmetic: the picture's place in an output,
// the scaling chosen for it, where a pointer position falls, and the
// default window size.
//
// Input: 2 bytes each of output width and height (up to 32767; 0 and
// negatives occur), a byte choosing the frame (one of the modes' sizes, or
// a small one of its own), a flag for square pixels, then pointer positions
// of 4 bytes each, two 16-bit pixel offsets from the picture's corner in
// sixteenths, as high-density displays give them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "kit/view.h"

const char* const fuzz_support::target_name = "fuzz_view";

namespace {

using fuzz_support::require;
using fuzz_support::Input;

using svc::Rect;

void check_rect(const Rect& r, int out_w, int out_h, int frame_w, int frame_h, bool square) {
    if (out_w <= 0 || out_h <= 0) {
        require(r == Rect{}, "a picture in an output of no size");
        return;
    }
    require(r.w >= 1 && r.h >= 1, "a picture of no size");
    require(r.x >= 0 && r.y >= 0 && r.x + r.w <= out_w && r.y + r.h <= out_h, "a picture outside its output");
    require(r.x == (out_w - r.w) / 2 && r.y == (out_h - r.h) / 2, "a picture off the centre");
    // The aspect, within the rounding of the side that was worked out (a
    // side of one pixel is as short as a picture can be).
    long aw = square ? frame_w : 4, ah = square ? frame_h : 3;
    long off = std::labs(long(r.w) * ah - long(r.h) * aw);
    bool full_width = long(out_w) * ah <= long(out_h) * aw;
    require(full_width ? r.w == out_w : r.h == out_h, "a picture that does not fill the narrower side");
    if (full_width ? r.h > 1 : r.w > 1)
        require(off <= (full_width ? aw + 1 : ah + 1) / 2, "a picture of the wrong aspect");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    std::int16_t out_w = 0, out_h = 0;
    std::uint8_t frame = 0, square = 0;
    if (!in.take(&out_w, 2) || !in.take(&out_h, 2) || !in.take(&frame, 1) || !in.take(&square, 1)) return 0;
    static const int modes[][2] = {{640, 480}, {640, 350}, {640, 400}};
    int frame_w = frame < 3 * 80 ? modes[frame % 3][0] : 1 + (frame & 7) * 91;
    int frame_h = frame < 3 * 80 ? modes[frame % 3][1] : 1 + (frame >> 3 & 3) * 160;

    Rect r = svc::picture_rect(out_w, out_h, frame_w, frame_h, square & 1);
    check_rect(r, out_w, out_h, frame_w, frame_h, square & 1);

    if (r.w > 0) {
        svc::Scaling s = svc::scaling_for(r, frame_w, frame_h);
        bool whole = r.w % frame_w == 0 && r.h % frame_h == 0;
        require(s.direct == whole, "the wrong scaling for the picture");
        if (!s.direct)
            require(s.prescale_w >= r.w && s.prescale_h >= r.h && s.prescale_w % frame_w == 0 &&
                        s.prescale_h % frame_h == 0 && s.prescale_w < r.w + frame_w + frame_w &&
                        s.prescale_h < r.h + frame_h + frame_h,
                    "a prescale that is not the least whole enlargement");
    }

    int multiple = svc::window_multiple(out_w, out_h);
    require(multiple >= 1 && (multiple == 1 || (640 * multiple <= out_w && 480 * multiple <= out_h)) &&
                (640 * (multiple + 1) > out_w || 480 * (multiple + 1) > out_h),
            "a window multiple that is not the largest that fits");

    std::int16_t offset[2];
    while (in.take(offset, sizeof offset)) {
        double px = r.x + offset[0] / 16.0, py = r.y + offset[1] / 16.0;
        svc::Pixel p = svc::pixel_at(r, frame_w, frame_h, px, py);
        if (r.w <= 0) {
            require(p == svc::Pixel{}, "a pixel of a picture of no size");
            continue;
        }
        require(p.x >= 0 && p.x < frame_w && p.y >= 0 && p.y < frame_h, "a pixel outside the frame");
        bool over = svc::over_picture(r, px, py);
        require(over == (offset[0] >= 0 && offset[0] < 16 * r.w && offset[1] >= 0 && offset[1] < 16 * r.h),
                "over the picture where it is not, or not where it is");
        if (over) {
            // The pixel's own span of output pixels holds the position.
            double left = r.x + double(p.x) * r.w / frame_w, top = r.y + double(p.y) * r.h / frame_h;
            double right = r.x + double(p.x + 1) * r.w / frame_w, bottom = r.y + double(p.y + 1) * r.h / frame_h;
            require(px >= left - 1e-9 && px < right + 1e-9 && py >= top - 1e-9 && py < bottom + 1e-9,
                    "a position mapped to a pixel it is not on");
        } else {
            require((offset[0] < 0 ? p.x == 0 : true) && (offset[1] < 0 ? p.y == 0 : true) &&
                        (offset[0] >= 16 * r.w ? p.x == frame_w - 1 : true) &&
                        (offset[1] >= 16 * r.h ? p.y == frame_h - 1 : true),
                    "a position beside the picture not brought to its edge");
        }
    }
    return 0;
}
