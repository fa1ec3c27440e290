// A script replayed on a live backend: its input handed over at its times
// on that backend's own clock, as a recorded session played back.
#pragma once

#include <memory>

#include "kit/backend.h"
#include "scripted/script_reader.h"

namespace svc {

// A backend that is `inner` with `script`'s input in place of its own: each
// event is handed over at the program's first look at or after its time
// (inner's now()), the events of one time together in written order; the
// clock, the display memory and the mouse are the script's. Snaps are left
// out. The script's stop ends the run with status 0 (traced `stop`); a run
// still going 600 s after the last event ends with status 3 (`timeout`).
// inner's own input is dropped, but for a quit.
std::unique_ptr<Backend> make_replaying_backend(std::unique_ptr<Backend> inner, Script script);

}  // namespace svc
