// A program's run from its main(): the process made fit to run, its command
// line, the backend this platform links, then the run. Each platform's
// target compiles this file beside its own make_backend.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/machine.h"
#include "kit/stop_signal.h"
#include "platforms/about.h"
#include "platforms/platform.h"
#include "scripted/script_reader.h"

namespace svc {

namespace {

// The one start-up step for every program, before anything is opened or
// written: the process's signals and standard streams as the run needs them.
void prepare_process() {
#ifndef __EMSCRIPTEN__
    // A standard stream closed by the caller (`2>&-`) is /dev/null, so that
    // no file the run opens takes its number and gets the messages meant
    // for it.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    // A pipe whose reader has gone (a trace into `head`, standard error
    // closed) and a write past the file size limit (`ulimit -f`) are failed
    // writes to report, not reasons to die.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGINT, SIGTERM, SIGHUP and SIGUSR1 end the run at its next wait,
    // keeping what it wrote, with status 128 + the signal's number.
    catch_stop_signals();
#endif
}

}  // namespace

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
        return 1;
    }
    return run_on(*backend, name, main_routine);
}

}  // namespace svc
