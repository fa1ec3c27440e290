// Picks the backend of a run: scripted when SESTICA_SCRIPT names a script,
// else the desktop.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "desktop.h"
#include "script.h"

namespace svc {

std::unique_ptr<Backend> make_backend(const std::string& program_name) {
    const char* script_path = std::getenv("SESTICA_SCRIPT");
    if (!script_path || !*script_path) return make_desktop_backend(program_name);
    std::ifstream in(script_path, std::ios::binary);
    if (!in) throw ScriptError{std::string("cannot read the script ") + script_path};
    std::string text{std::istreambuf_iterator<char>(in), {}};
    const char* trace = std::getenv("SESTICA_TRACE");
    return make_script_backend(parse_script(text), trace ? trace : "");
}

}  // namespace svc
