// Numbered capture files.
#include "capture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace svc::desktop {

// Picks the lowest free number by testing each name on the disk, up to 999, and leaves the file
// uncreated until it is opened for binary writing.
std::string next_capture_path(const std::string& name, const std::string& extension) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories("capture", ec);
    // Decides instead of the creation's result, so a folder already there passes.
    if (!fs::is_directory("capture", ec)) return {};
    for (int n = 0; n < 1000; ++n) {
        char file[64];
        std::snprintf(file, sizeof file, "_%03d.", n);
        std::string path = "capture/" + name + file + extension;
        if (!fs::exists(path, ec)) return path;
    }
    return {};
}

}  // namespace svc::desktop

namespace svc::desktop {

std::FILE* create_capture(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

}  // namespace svc::desktop
