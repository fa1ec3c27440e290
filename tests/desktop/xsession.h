// Test support for end-to-end desktop runs: a private Xvfb, the real
// program in it, xdotool to drive it, screenshots of the X screen.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scripted.h"

namespace desktop_test {

// Who manages the windows on the display: nobody (each window stays where
// and as its program puts it), or Debian's openbox, which places, decorates,
// focuses and makes windows fullscreen as a desktop does.
enum class WindowManager { none, openbox };

// An Xvfb of its own on a free display, 1024x768x24, and, if asked for, a
// window manager on it; both stopped at the end.
class XServer {
public:
    explicit XServer(WindowManager manager = WindowManager::none);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The server runs, and so does the window manager asked for.
    bool running() const { return pid_ > 0 && (!manager_wanted_ || manager_pid_ > 0); }
    const std::string& display() const { return display_; }

    // Runs xdotool with `arguments` (shell words) and returns what it printed.
    std::string xdotool(const std::string& arguments) const;
    // The id of the window named exactly `name`, 0 if none appears in time.
    unsigned long wait_for_window(const std::string& name, double seconds = 10) const;
    bool window_exists(const std::string& name) const;
    // The whole screen as 8-bit RGB.
    testing_support::Picture screenshot() const;
    // Where xdotool says the window's inside is on the screen; -1 where unknown.
    struct Geometry {
        int x = -1, y = -1, width = -1, height = -1;
    };
    Geometry geometry(unsigned long window) const;
    // Asks the window to close, as a window manager's close button does.
    bool close_window(unsigned long window) const;
    // Ends the server at once, as a crashed or killed one goes away.
    void stop();
    // Stops the server where it stands (SIGSTOP), as a hung one answers no
    // request, or lets it go on (SIGCONT).
    void suspend(bool stopped) const;

private:
    void start_window_manager();
    bool window_manager_ready() const;

    pid_t pid_ = -1;
    pid_t manager_pid_ = -1;
    bool manager_wanted_ = false;
    std::string display_;
};

// Where a program's standard error goes: to stderr.txt in its folder, into
// a pipe whose reading end is already closed, or nowhere (2>&-).
enum class ErrorOutput { file, broken_pipe, closed };

// How a program is started besides its environment: under a wrapper (its
// path the last argument) and with limits (bytes, or files for the
// descriptors); -1 for none.
struct Launch {
    std::vector<std::string> wrapper;
    long file_size_limit = -1;
    long open_files_limit = -1;
};

// A built program running on `server`, in a fresh folder that is its home
// folder too (so its captures go to Pictures/sestica there), its speaker
// written by SDL's disk audio driver to audio.raw there.
class Program {
public:
    Program(const std::string& name, const XServer& server, const std::vector<std::string>& environment = {},
            ErrorOutput errors = ErrorOutput::file, const Launch& launch = {});
    // The same with no X display at all: the environment names the display
    // it is to reach (WAYLAND_DISPLAY, for one).
    Program(const std::string& name, const std::vector<std::string>& environment,
            ErrorOutput errors = ErrorOutput::file, const Launch& launch = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status, or -1 if it still runs after `seconds`.
    int wait_exit(double seconds);
    bool running();
    // User and system time used so far, in seconds.
    double cpu_seconds() const;
    void signal(int number) const;
    // Resident memory now, in KiB; -1 when unknown.
    long resident_kib() const;

    const std::string& folder() const { return folder_; }
    // Where its captures go by default, and a capture's path there.
    std::string captures() const { return folder_ + "/Pictures/sestica"; }
    std::string capture(const std::string& name) const { return captures() + "/" + name; }
    std::string error_output() const;
    // The speaker's samples so far (mono, 32-bit float, at 48000 Hz).
    std::vector<float> audio() const;

private:
    // Starts it with DISPLAY set to `display`, or unset when that is empty.
    void start(const std::string& name, const std::string& display, const std::vector<std::string>& environment,
               ErrorOutput errors, const Launch& launch);

    pid_t pid_ = -1;
    int status_ = -1;
    std::string folder_;
};

// Whether the program `name` is built (NEED_PROGRAM skips a test when not).
bool program_built(const std::string& name);

// Seconds to let pass.
void pause_for(double seconds);

// Gives the program in `window` the keyboard and types `keys` (xdotool key names).
void type_keys(const XServer& x, unsigned long window, const std::string& keys);

using Rgb8 = std::array<std::uint8_t, 3>;

// The bounding box of a picture's pixels that pass a test, and how many pass.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centre_x() const { return (left + right) / 2.0; }
    double centre_y() const { return (top + bottom) / 2.0; }
};

template <class Test>
Box box_of(const testing_support::Picture& p, Test test) {
    Box b;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (test(p.at(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

// The clock's yellow ring, in whatever scaling the screen shows it.
inline bool yellowish(const Rgb8& c) { return c[0] > 128 && c[1] > 128 && c[2] < 128; }

// A private PulseAudio with a null sink (48 kHz, mono) in `folder`, whose
// monitor is what a loudspeaker would get; stopped at the end.
class SoundServer {
public:
    explicit SoundServer(const std::string& folder);
    ~SoundServer() { stop(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts it (again); whether its socket is there.
    bool start();
    // Ends it at once, as a crash or `pulseaudio -k` would.
    void stop();
    bool running() const;
    // The address for PULSE_SERVER.
    std::string server() const { return "unix:" + socket_; }
    // What a program needs to play through it.
    std::vector<std::string> client_environment() const;
    // The playback streams it has now.
    int streams() const;
    // Records the sink's monitor into `path` (16-bit, 48 kHz, mono) until
    // the process returned is stopped.
    pid_t record_monitor(const std::string& path) const;

private:
    std::string folder_, socket_;
    pid_t pid_ = -1;
};

}  // namespace desktop_test

// The first lines of an end-to-end test: the program is built (else the
// test is skipped), and the X server it runs on has started.
#define NEED_PROGRAM(name) \
    if (!desktop_test::program_built(name)) GTEST_SKIP() << (name) << " is not built"
#define NEED_SERVER(server) \
    ASSERT_TRUE((server).running()) << "the X server (Xvfb, with the window manager asked for) did not start"
