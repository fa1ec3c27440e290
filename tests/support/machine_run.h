// Test support: runs a routine as a program's main routine on a machine driven
// by a script, so a test can call the services and look at their results.
#pragma once

#include <functional>
#include <string>

#include "core/machine.h"
#include "scripted/scripted_backend.h"

namespace machine_run {

inline std::function<void()>& body() {
    static std::function<void()> routine;
    return routine;
}

inline void run_body() { body()(); }

// Returns the run's exit status (0 at End program or the routine's end).
inline int run_with(const std::string& script, std::function<void()> routine) {
    body() = std::move(routine);
    auto backend = svc::make_script_backend(svc::parse_script(script), "");
    return svc::run_on(*backend, "test", run_body);
}

}  // namespace machine_run
