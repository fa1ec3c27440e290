// The web page's backend: canvas, keys, pointer and WebAudio.
#pragma once

#include <memory>

#include "kit/backend.h"

namespace svc {

std::unique_ptr<Backend> make_web_backend();

}  // namespace svc
