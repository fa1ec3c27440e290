// The web platform's choice of backend: the browser page.
#include "platforms/platform.h"
#include "web/web_backend.h"

namespace svc {

std::unique_ptr<Backend> make_backend(const std::string&) { return make_web_backend(); }

}  // namespace svc
