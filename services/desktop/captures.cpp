// Captures into their folder.
#include "desktop/captures.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kit/capture.h"
#include "kit/quoting.h"
#include "files/png_writer.h"

namespace svc::desktop {

Captures::Captures(std::string name, CaptureFolder folder, std::string home)
    : name_(std::move(name)), home_(std::move(home)), folder_(std::move(folder)) {}

OutputFile Captures::new_file(const char* extension, const char* what, std::string& note) {
    // A new numbered file, never an existing name nor through a link below
    // the folder the user or the system names.
    // Claimed as what it holds: no other output may be it.
    OutputFile file = create_numbered_in(folder_.base, folder_.folder, name_, extension,
                                         std::strcmp(what, "picture") == 0 ? "the capture" : "the " + std::string(what));
    if (!file.good()) note = failure(what, file);
    return file;
}

std::string Captures::failure(const char* what, const OutputFile& file) const {
    // Until the file was opened its path is the folder's.
    bool folder = file.path() == folder_.path();
    std::string where = folder ? "in " : "";
    std::fprintf(stderr, "%s: cannot save the %s %s%s: %s\n", name_.c_str(), what, where.c_str(),
                 trace_quoted(file.path()).c_str(), file.error().c_str());
    return "cannot save the " + std::string(what) + " " + where + shown(file.path()) + ": " + file.error();
}

std::string Captures::save_picture(const Frame& frame, bool raw) {
    // A picture that finds no memory (for itself or its encoding) is said
    // as such; the run goes on.
    RgbPicture picture;
    try {
        picture = raw ? raw_picture(frame) : capture_picture(frame);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: cannot save the picture: out of memory\n", name_.c_str());
        return "cannot save the picture: out of memory";
    }
    if (picture.rgb.empty()) {
        std::fprintf(stderr, "%s: no picture to capture yet\n", name_.c_str());
        return "no picture to capture yet";
    }
    std::string note;
    OutputFile file = new_file("png", "picture", note);
    if (!file.good()) return note;
    bool saved = false;
    try {
        saved = write_rgb_png(file, picture.width, picture.height, picture.rgb) && file.close();
    } catch (const std::bad_alloc&) {
        file.fail("out of memory");
    }
    if (!saved) return failure("picture", file);
    std::fprintf(stderr, "%s: picture saved to %s\n", name_.c_str(), trace_quoted(file.path()).c_str());
    return "picture saved to " + shown(file.path());
}

}  // namespace svc::desktop
