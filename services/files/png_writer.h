// Pictures as PNG files: the scripted runs' snaps and the desktop's captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "files/safe_file.h"

namespace svc {

// Writes `frame` into `file` at its own size, each pixel the colour of its
// register on the run's colour scale. False (with file.error()) on failure;
// the caller closes the file.
bool write_png(OutputFile& file, const Frame& frame);

// An 8-bit RGB picture, row by row, into `file`. False on failure.
bool write_rgb_png(OutputFile& file, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace svc
