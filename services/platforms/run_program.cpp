// A program's run from its main(): its command line, the backend this
// platform links, then the run. Each platform's target compiles this file
// beside its own make_backend.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/machine.h"
#include "platforms/about.h"
#include "platforms/platform.h"
#include "scripted/script_reader.h"

namespace svc {

int run_program(const char* name, void (*main_routine)(), int argc, char** argv) {
#ifdef SIGPIPE
    // A pipe whose reader has gone (a trace into `head`, standard error
    // closed) is a failed write to report, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (int status = answer_arguments(name, argc, argv); status >= 0) return status;
    std::unique_ptr<Backend> backend;
    try {
        backend = make_backend(name);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.message.c_str());
        return e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return run_on(*backend, name, main_routine);
}

}  // namespace svc
