// The scaler as built without SSE2 (the web build's), reached from a test
// that also links the one built with it: a handle and plain types only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace plain_scaler {

void* make();
void destroy(void* scaler);
void layout(void* scaler, int frame_w, int frame_h, int out_w, int out_h);
// Scaler::draw; the drawn rectangle as x, y, w, h.
std::array<int, 4> draw(void* scaler, const std::uint8_t* pixels, const std::array<std::uint32_t, 16>& colours,
                        const std::array<int, 4>& changed, std::uint32_t* out, int pitch);
// changed_area, as x, y, w, h.
std::array<int, 4> changed_area(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width,
                                int height);

}  // namespace plain_scaler
