// Few descriptors left (`ulimit -n`): the cause of a display or a sound
// card that cannot be reached, which SDL would report only as a window
// system or device that is not there.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

namespace svc::desktop {

// Descriptors a start on a display or a sound card may want besides those
// open: the libraries SDL loads on its way, the connection, the renderer
// probe's pipe. Measured: tarvel under Xvfb starts with a limit of 7 open
// files (4 beside the standard streams) and not with 6.
inline constexpr int descriptors_wanted = 8;

// Empty when descriptors are not short; else the cause in words ("Too many
// open files (the limit is 6 open files, 3 of them open)").
inline std::string descriptors_short() {
#ifdef _WIN32
    // Windows sets no such limit on a process's handles.
    return {};
#else
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= rlim_t(8 * descriptors_wanted))
        return {};
    int open_now = 0;
    for (int fd = 0; fd < int(limit.rlim_cur); ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++open_now;
    if (int(limit.rlim_cur) - open_now >= descriptors_wanted) return {};
    return std::string(std::strerror(EMFILE)) + " (the limit is " + std::to_string(limit.rlim_cur) + " open files, " +
           std::to_string(open_now) + " of them open)";
#endif
}

}  // namespace svc::desktop
