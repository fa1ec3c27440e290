// Pictures as PNG files.
#pragma once

#include <string>

#include "backend.h"

namespace svc {

// Writes `frame` at its own size, each pixel the colour of its register, a
// component v of 0..63 as round(v * 255 / 63). Returns false on failure.
bool write_png(const std::string& path, const Frame& frame);

}  // namespace svc
