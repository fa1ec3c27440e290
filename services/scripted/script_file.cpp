// A script file read safely: its size bounded, a folder or a FIFO with no
// writer refused at once, a read that waits ended by a stop signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/quoting.h"
#include "kit/status.h"
#include "kit/stop_signal.h"
#include "scripted/script_reader.h"

namespace svc {

// A FIFO is opened without waiting for a writer: with none, it reads as
// nothing at once.
std::string read_script_file(const std::string& path) {
    auto refuse = [&](const std::string& why) -> ScriptError {
        return ScriptError{"cannot read the script " + trace_quoted(path) + ": " + why};
    };
#ifdef __EMSCRIPTEN__
    // Under node the files are node's, which opens a FIFO by waiting for a
    // writer (O_NONBLOCK is dropped) and cannot read one (no seek): a FIFO
    // is refused before it is opened.
    struct stat named;
    if (stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode))
        throw refuse("a FIFO, which the node build does not read");
#endif
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw refuse(std::strerror(errno));
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error) {
        close(fd);
        throw refuse(std::strerror(error));
    }
    const std::string too_long = "longer than " + std::to_string(script_size_limit >> 20) + " MiB";
    if (S_ISREG(st.st_mode) && std::size_t(st.st_size) > script_size_limit) {
        close(fd);
        throw refuse(too_long);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string text;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        // A stop signal ends a read that waits for a FIFO's writer.
        if (n < 0 && errno == EINTR && stop_signal()) {
            close(fd);
            int s = stop_signal();
            throw ScriptError{"reading the script " + trace_quoted(path) + " was ended by " + stop_signal_name(s),
                              status_of_signal(s)};
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            close(fd);
            throw refuse(std::strerror(error));
        }
        if (n == 0) break;
        if (text.size() + std::size_t(n) > script_size_limit) {
            close(fd);
            throw refuse(too_long);
        }
        text.append(chunk, std::size_t(n));
    }
    close(fd);
    // Empty from a FIFO: none wrote to it (or the one that did wrote nothing).
    if (text.empty() && S_ISFIFO(st.st_mode)) throw refuse("a FIFO that gave no script (no writer, or one that wrote nothing)");
    return text;
}

}  // namespace svc
