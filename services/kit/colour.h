// The colour scale every picture of the run uses: a palette register's 6-bit
// components as the 8-bit ones of a PNG, a window or a canvas.
#pragma once

#include <array>
#include <cstdint>

#include "kit/backend.h"

namespace svc {

// A component v of 0..63 as round(v * 255 / 63).
constexpr std::uint8_t component8(int v) { return std::uint8_t((v * 255 + 31) / 63); }

// The 8-bit red, green and blue of each colour number of `frame`.
inline std::array<std::array<std::uint8_t, 3>, 16> colours8(const Frame& frame) {
    std::array<std::array<std::uint8_t, 3>, 16> rgb{};
    for (std::size_t c = 0; c < 16; ++c) {
        const Rgb& v = frame.colours[c];
        rgb[c] = {component8(v.r), component8(v.g), component8(v.b)};
    }
    return rgb;
}

}  // namespace svc
