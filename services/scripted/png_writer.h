// Pictures as PNG files: the scripted runs' snaps and the desktop's captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend.h"

namespace svc {

// Writes `frame` at its own size, each pixel the colour of its register on
// the run's colour scale. Returns false on failure.
bool write_png(const std::string& path, const Frame& frame);

// An 8-bit RGB picture, row by row. Returns false on failure.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace svc
