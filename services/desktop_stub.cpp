// Placeholder until the desktop backend lands: runs only scripted.
#include <stdexcept>

#include "desktop.h"

namespace svc {

std::unique_ptr<Backend> make_desktop_backend(const std::string&) {
    throw std::runtime_error("this build runs only scripted (set SESTICA_SCRIPT)");
}

}  // namespace svc
