// What each platform provides to the run of a program (run_program.cpp,
// shared): the process made fit to run, and the backend chosen for this
// run. Each is in the platform's own files, never an #if in shared code.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"

namespace svc {

// The one start-up step for every program, before anything is opened or
// written: the process's signals and standard streams as the run needs
// them (posix_process.cpp; nothing in a browser or under node,
// browser_process.cpp).
void prepare_process();

// Chooses the backend for this run; each platform's build links its own
// (natively: the scripted one when SESTICA_SCRIPT is set, else the desktop
// one; in a browser, the page). Throws ScriptError when a script is
// unreadable.
std::unique_ptr<Backend> make_backend(const std::string& program_name);

}  // namespace svc
