// The desktop backend: a real window, speaker, keyboard and mouse.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"

namespace svc {

// What a desktop run writes besides its captures, each empty for none: the
// trace in the scripted runs' lines (SESTICA_TRACE), the speaker as a WAV
// file from start to end (SESTICA_WAV), and the session's video
// (SESTICA_VIDEO: a WebM, or an animated PNG by its name).
struct DesktopFiles {
    std::string trace, wav, video;
};

// Opens the display, the files of `files` and the sound card; the window
// itself appears at the first graphics frame. Throws std::runtime_error
// when there is no display to run on, or when a file of `files` cannot be
// written.
std::unique_ptr<Backend> make_desktop_backend(const std::string& program_name, const DesktopFiles& files = {});

}  // namespace svc
