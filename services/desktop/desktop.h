// The desktop backend: a real window, speaker, keyboard and mouse.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"

namespace svc {

// Opens nothing yet: the window appears at the first graphics frame.
// Throws std::runtime_error when there is no display to run on.
std::unique_ptr<Backend> make_desktop_backend(const std::string& program_name);

}  // namespace svc
