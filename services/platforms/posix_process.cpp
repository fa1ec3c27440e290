// A POSIX system's process set-up for a run: the standard streams and the
// signals as the run needs them.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "kit/stop_signal.h"
#include "platforms/platform.h"

namespace svc {

void prepare_process() {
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
}

}  // namespace svc
