// Where the window's captures and recordings go: a folder the user finds.
// SESTICA_CAPTURE_DIR names one; else "sestica" in the user's pictures
// folder (XDG_PICTURES_DIR of xdg-user-dirs' user-dirs.dirs, else
// ~/Pictures), where a file manager, an image viewer and a desktop's
// "Pictures" place all look; without a home folder, capture/ in the working
// folder. No devices: the environment and the files come from the caller.
#pragma once

#include <functional>
#include <string>

namespace svc::desktop {

struct CaptureFolder {
    // As create_numbered_in takes them: `base` taken as the system resolves
    // it and made when missing, `folder` below it made with no link followed.
    std::string base, folder;
    // A setting that named no folder, in a line for standard error (as the
    // other settings' complaints are); empty when there was none.
    std::string complaint;
    // The folder as messages name it: base/folder.
    std::string path() const;
};

// The environment's variable, null when not set.
using Lookup = std::function<const char*(const char* name)>;
// The text of a file, empty when it cannot be read.
using ReadFile = std::function<std::string(const std::string& path)>;

// The folder from the environment, the user-dirs.dirs file and the working
// folder `working` (absolute; a relative SESTICA_CAPTURE_DIR is within it).
// An empty SESTICA_CAPTURE_DIR names none: the default is taken, with a
// complaint. The desktop backend calls it once, at its start.
CaptureFolder capture_folder(const Lookup& lookup, const ReadFile& read, const std::string& working);

// The pictures folder user-dirs.dirs' text names (XDG_PICTURES_DIR="$HOME/Pictures"
// or an absolute path, in the shell's double quotes), $HOME put in; empty
// when the text names none.
std::string pictures_in_user_dirs(const std::string& text, const std::string& home);

// `path` with the home folder at its start written as "~", for a title.
std::string home_shown(const std::string& path, const std::string& home);

}  // namespace svc::desktop
