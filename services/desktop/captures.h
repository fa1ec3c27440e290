// The window's captures: the picture (Ctrl+F5 at 4:3 in the fixed size,
// Ctrl+Shift+F5 raw) and the files of the speaker's recordings, numbered
// in the capture folder, each said on standard error and, for a moment,
// in the window's title.
#pragma once

#include <string>

#include "kit/backend.h"
#include "kit/quoting.h"
#include "files/safe_file.h"
#include "desktop/capture_folder.h"

namespace svc::desktop {

class Captures {
public:
    // `name` the program's (each file's stem); `home` the home folder, written
    // "~" in titles.
    Captures(std::string name, CaptureFolder folder, std::string home);

    // Saves `frame` as the next NAME_NNN.png: the capture picture, or the
    // raw one. Returns the title's note: the file saved, or why not.
    std::string save_picture(const Frame& frame, bool raw);

    // The next NAME_NNN.EXTENSION, new; when it cannot be made, `note` says
    // why (said on standard error too) and the file is not good.
    OutputFile new_file(const char* extension, const char* what, std::string& note);

    // A path as a title shows it: the home folder as "~", and quoted as
    // standard error quotes it, since the capture folder comes from
    // outside. Captures' and the recorder's notes call it.
    std::string shown(const std::string& path) const { return trace_quoted(home_shown(path, home_)); }

    // The line on standard error and the title's note for a file `file` of
    // `what` ("picture", "recording") that could not be saved.
    std::string failure(const char* what, const OutputFile& file) const;

private:
    std::string name_, home_;
    CaptureFolder folder_;
};

}  // namespace svc::desktop
