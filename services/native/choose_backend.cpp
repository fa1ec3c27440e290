// The native platform's choice of backend: scripted when SESTICA_SCRIPT
// names a script, else the desktop (when this build has it), recorded into
// the script SESTICA_RECORD names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "backend.h"
#include "quoting.h"
#include "scripted_backend.h"
#ifdef SESTICA_HAVE_DESKTOP
#include "desktop.h"
#include "script_writer.h"
#endif

namespace svc {

namespace {

// The script's text, at most script_size_limit bytes. A FIFO is opened
// without waiting for a writer: with none, it reads as nothing at once.
std::string read_script(const std::string& path) {
    auto refuse = [&](const std::string& why) -> ScriptError {
        return ScriptError{"cannot read the script " + trace_quoted(path) + ": " + why};
    };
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
    if (text.empty() && S_ISFIFO(st.st_mode)) throw refuse("a FIFO with no writer");
    return text;
}

}  // namespace

std::unique_ptr<Backend> make_backend(const std::string& program_name) {
    const char* script_path = std::getenv("SESTICA_SCRIPT");
    if (!script_path || !*script_path) {
#ifdef SESTICA_HAVE_DESKTOP
        auto desktop = make_desktop_backend(program_name);
        const char* record = std::getenv("SESTICA_RECORD");
        if (record && *record) return make_recording_backend(std::move(desktop), record);
        return desktop;
#else
        throw std::runtime_error("this build has no desktop: set SESTICA_SCRIPT to run " + program_name + " scripted");
#endif
    }
    std::string text = read_script(script_path);
    const char* trace = std::getenv("SESTICA_TRACE");
    const char* wav = std::getenv("SESTICA_WAV");
    return make_script_backend(parse_script(text), trace ? trace : "", wav ? wav : "");
}

}  // namespace svc
