// The end of a run: End program, and the one place where a program's run
// begins and ends.
#include <cstdio>
#include <new>

#include "core/errors.h"
#include "core/machine.h"

namespace svc {

void end_program() {
    Machine& m = machine();
    m.backend.silence();
    m.speaker_free = 0;
    if (m.raster.mode() != 0) m.raster.set_mode(0, 0, 0, 0);
    throw ProgramEnd{status_ended};
}

int run_on(Backend& backend, const char* name, void (*main_routine)()) {
    Machine m(backend);
    set_machine(&m);
    int status = status_ended;
    try {
        try {
            main_routine();
            end_program();
        } catch (const ProgramEnd& e) {
            status = e.status;
            backend.trace("exit " + std::to_string(status));
        } catch (const IllegalFunctionCall& e) {
            status = status_illegal_function_call;
            std::fprintf(stderr, "Illegal function call\n");
            if (!e.detail.empty()) std::fprintf(stderr, "%s: %s\n", name, e.detail.c_str());
            backend.trace("error \"Illegal function call\"");
            backend.trace("exit " + std::to_string(status));
        }
    } catch (const RunStopped& s) {
        status = s.status;
    } catch (const std::bad_alloc&) {
        // Out of memory anywhere in the run: said once, and the backend
        // still keeps what was written (the trace, recordings).
        status = status_out_of_memory;
        std::fprintf(stderr, "%s: out of memory\n", name);
    }
    try {
        backend.finish(status);
    } catch (const RunStopped& s) {
        status = s.status;
    } catch (const std::bad_alloc&) {
        if (status != status_out_of_memory) std::fprintf(stderr, "%s: out of memory\n", name);
        status = status_out_of_memory;
    }
    set_machine(nullptr);
    return status;
}

}  // namespace svc
