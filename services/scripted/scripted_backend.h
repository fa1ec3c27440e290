// The scripted backend: a run on virtual time, driven by a script.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"
#include "scripted/script_reader.h"

namespace svc {

// The scripted backend for `script`, writing its trace to `trace_path`
// (no trace when empty), the speaker's sound to the WAV file `wav_path`
// and the run's video to `video_path` (none when empty).
std::unique_ptr<Backend> make_script_backend(Script script, const std::string& trace_path,
                                             const std::string& wav_path = "", const std::string& video_path = "");

}  // namespace svc
