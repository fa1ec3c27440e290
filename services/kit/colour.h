// The colour scale every picture of the run uses, and the one colour table
// built from it: a palette register's 6-bit components as the 8-bit ones of
// a PNG, a window or a canvas, packed into each device's 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>

#include "kit/backend.h"

namespace svc {

// A component v of 0..63 as round(v * 255 / 63).
constexpr std::uint8_t component8(int v) { return std::uint8_t((v * 255 + 31) / 63); }

// The colour table: each colour number's pixel as `pack(red, green, blue)`
// makes it from the 8-bit components of `colours`.
template <class Pack>
std::array<std::uint32_t, 16> colour_table(const std::array<Rgb, 16>& colours, Pack pack) {
    std::array<std::uint32_t, 16> table{};
    for (std::size_t c = 0; c < 16; ++c)
        table[c] = std::uint32_t(pack(component8(colours[c].r), component8(colours[c].g), component8(colours[c].b)));
    return table;
}

// The packings the backends use: 0xAARRGGBB opaque (a texture), 0x00RRGGBB
// (a capture before its bytes are split), and red first in memory, then
// green, blue and an opaque alpha (a canvas's RGBA on a little-endian
// machine, as WebAssembly is).
constexpr std::uint32_t pack_argb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}
constexpr std::uint32_t pack_xrgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 16 | g << 8 | b; }
constexpr std::uint32_t pack_rgba_bytes(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | b << 16 | g << 8 | r;
}

// The 8-bit red, green and blue of each colour number of `frame`.
inline std::array<std::array<std::uint8_t, 3>, 16> colours8(const Frame& frame) {
    std::array<std::array<std::uint8_t, 3>, 16> rgb{};
    auto table = colour_table(frame.colours, pack_xrgb);
    for (std::size_t c = 0; c < 16; ++c)
        rgb[c] = {std::uint8_t(table[c] >> 16), std::uint8_t(table[c] >> 8), std::uint8_t(table[c])};
    return rgb;
}

}  // namespace svc
