// A program's run from its main(): the process made fit to run, its command
// line, the backend this platform links, then the run. Each platform's
// target compiles this file beside its own make_backend and prepare_process.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "core/machine.h"
#include "kit/status.h"
#include "platforms/about.h"
#include "platforms/platform.h"
#include "scripted/script_reader.h"

namespace svc {

int run_program(const char* name, void (*main_routine)(), int argc, char** argv) {
    prepare_process();
    if (int status = answer_arguments(name, argc, argv); status >= 0) return status;
    std::unique_ptr<Backend> backend;
    try {
        backend = make_backend(name);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.message.c_str());
        return e.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name);
        return status_out_of_memory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return status_not_started;
    }
    return run_on(*backend, name, main_routine);
}

}  // namespace svc
