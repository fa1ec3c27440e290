// The ways a run of a program ends inside the services, unwound to run_program.
#pragma once

#include <string>

namespace svc {

// A request outside what the platform can do; reported as the platform's
// "Illegal function call". `detail` says which request, for the developer.
struct IllegalFunctionCall {
    std::string detail;
};

// End program was called (or the window was closed): the run ends with `status`.
struct ProgramEnd {
    int status = 0;
};

[[noreturn]] inline void illegal(std::string detail) { throw IllegalFunctionCall{std::move(detail)}; }

}  // namespace svc
