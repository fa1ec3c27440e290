// Captures: the frame through the window's scaler at the fixed size, or as it is.
#include "kit/capture.h"

#include "kit/colour.h"
#include "kit/scaler.h"

namespace svc {

namespace {

// Each colour number as 0x00RRGGBB.
std::array<std::uint32_t, 16> packed_colours(const Frame& frame) { return colour_table(frame.colours, pack_xrgb); }

RgbPicture unpack(int width, int height, const std::vector<std::uint32_t>& pixels) {
    // The loop runs over `pixels`, so it must hold no more than width * height entries or the
    // writes pass the end of `rgb`. The casts keep the low byte of each shift: 0x00FF8000 comes
    // out as 255, 128, 0.
    RgbPicture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        p.rgb[i * 3] = std::uint8_t(pixels[i] >> 16);
        p.rgb[i * 3 + 1] = std::uint8_t(pixels[i] >> 8);
        p.rgb[i * 3 + 2] = std::uint8_t(pixels[i]);
    }
    return p;
}

}  // namespace

RgbPicture capture_picture(const Frame& frame) {
    // The signs are tested first, since a negative size turned into size_t would wrap to a huge
    // number. A frame with too few pixels gives an empty 0x0 picture.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < std::size_t(frame.width) * std::size_t(frame.height))
        return {};
    Scaler scaler;
    scaler.layout(frame.width, frame.height, capture_width, capture_height);
    std::vector<std::uint32_t> out(std::size_t(capture_width) * capture_height);
    // The whole frame is passed, not `frame.changed`: `out` is new, with no earlier picture in it
    // to add to.
    scaler.draw(frame.pixels.data(), packed_colours(frame), Rect{0, 0, frame.width, frame.height}, out.data(),
                capture_width);
    return unpack(capture_width, capture_height, out);
}

RgbPicture raw_picture(const Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < std::size_t(frame.width) * std::size_t(frame.height))
        return {};
    auto colours = packed_colours(frame);
    std::vector<std::uint32_t> out(std::size_t(frame.width) * std::size_t(frame.height));
    // The mask keeps the index within the 16 colours.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = colours[frame.pixels[i] & 15];
    return unpack(frame.width, frame.height, out);
}

}  // namespace svc
