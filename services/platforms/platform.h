// What each platform provides to the run of a program: the backend chosen
// for this run.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"

namespace svc {

// Chooses the backend for this run; each platform's build links its own
// (natively: the scripted one when SESTICA_SCRIPT is set, else the desktop
// one; in a browser, the page). Throws ScriptError when a script is
// unreadable.
std::unique_ptr<Backend> make_backend(const std::string& program_name);

}  // namespace svc
