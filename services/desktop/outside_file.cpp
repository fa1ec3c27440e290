// Reading a file from outside: looked at before it is opened, opened so
// that nothing waits, and looked at again once open.
#include "desktop/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "kit/quoting.h"

namespace svc::desktop {

namespace {

void say_not_regular(const std::string& name, const std::string& path) {
    std::fprintf(stderr, "%s: %s is not a regular file; left unread\n", name.c_str(), trace_quoted(path).c_str());
}

}  // namespace

std::string read_outside_file(const std::string& name, const std::string& path, std::size_t limit) {
    // Nothing but a regular file is opened: opening a device can act on it.
    struct stat before;
    if (stat(path.c_str(), &before) != 0) return {};
    if (!S_ISREG(before.st_mode)) {
        say_not_regular(name, path);
        return {};
    }
    // What the path names may change in between: a FIFO put there now opens
    // at once too, and is found so below.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat opened;
    bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!regular) {
        say_not_regular(name, path);
        close(fd);
        return {};
    }
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    close(fd);
    return text;
}

}  // namespace svc::desktop
