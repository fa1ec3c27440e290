// Xvfb, program processes, xdotool and screenshots for the desktop tests.
#include "xsession.h"

#include <sstream>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "file_text.h"

namespace desktop_test {

namespace fs = std::filesystem;

namespace {

// In a child before exec: its standard streams to /dev/null.
void quiet_standard_streams() {
    // One descriptor open for both directions serves all three streams: reads meet end of file at
    // once and whatever is written disappears.
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
}

using testing_support::slurp;

// Seconds from a steady clock: only differences mean anything, and a change of the system's time
// can't stretch or cut a deadline.
double clock_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process id keeps test processes running side by side apart, the counter the programs within
// one: process 4711 gets desktop-4711-1, then desktop-4711-2. Process ids come round again, so
// whatever an earlier run left under the name is removed first.
std::string fresh_folder() {
    static int count = 0;
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path base = fs::path(tmp ? tmp : fs::temp_directory_path().string());
    fs::path folder = base / ("desktop-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// Asks a process to end and waits for it, at most a second before ending it
// for sure: openbox now and then lets a SIGTERM wait forever.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    double until = clock_now() + 1;
    while (clock_now() < until) {
        // Polling with WNOHANG also reaps the child, so no zombie stays behind.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL can't be caught or ignored, so the wait after it needs no deadline.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool program_built(const std::string& name) { return fs::exists(testing_support::program_path(name)); }

// xdotool sends the keys to whichever window has the focus, so the focus is set first. It is set
// directly, which works without a window manager too.
void type_keys(const XServer& x, unsigned long window, const std::string& keys) {
    x.xdotool("windowfocus --sync " + std::to_string(window));
    pause_for(0.3);
    x.xdotool("key --delay 60 " + keys);
}

// ------------------------------------------------------------ the X server

XServer::XServer(WindowManager manager) : manager_wanted_(manager == WindowManager::openbox) {
    // Xvfb chooses a free display number itself and writes it to this pipe with a newline, so
    // servers running side by side don't collide.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        quiet_standard_streams();
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // The pipe's write end stays open across exec under the same number. -noreset matters
        // because each xdotool call connects and leaves again: without it the server would reset
        // when its last client goes. -ardelay puts off auto-repeat for five seconds, so a key a
        // test holds briefly counts as one press.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", "-ardelay", "5000", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    // With the parent's copy of the write end closed, an Xvfb that dies hangs up the pipe and ends
    // the loop below early.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    double until = clock_now() + 20;
    // Waiting in slices of 200 ms lets the 20 second deadline be looked at even when nothing
    // arrives.
    while (clock_now() < until && poll(&p, 1, 200) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char c;
        // Zero bytes means the other end is closed: no more digits will come.
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process the user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
    if (manager_wanted_) start_window_manager();
}

// openbox with the system's own settings, not the user's, and no session.
void XServer::start_window_manager() {
    manager_pid_ = fork();
    if (manager_pid_ == 0) {
        quiet_standard_streams();
        setenv("DISPLAY", display_.c_str(), 1);
        const char* system_settings = "/etc/xdg/openbox/rc.xml";
        if (access(system_settings, R_OK) == 0)
            execlp("openbox", "openbox", "--sm-disable", "--config-file", system_settings,
                   static_cast<char*>(nullptr));
        else
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (manager_pid_ < 0) return;
    // Ready once it has said on the root window which window manager runs.
    double until = clock_now() + 15;
    while (clock_now() < until) {
        // Notices a window manager that failed to start or died, instead of waiting out the 15
        // seconds. It is reaped here, so the pid is cleared to keep the destructor from signalling
        // it.
        if (waitpid(manager_pid_, nullptr, WNOHANG) == manager_pid_) {
            manager_pid_ = -1;
            return;
        }
        if (window_manager_ready()) return;
        pause_for(0.05);
    }
    // Qualified because the member stop(), which takes no argument, hides the function of that
    // name.
    desktop_test::stop(manager_pid_);
    manager_pid_ = -1;
}

bool XServer::window_manager_ready() const {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The call succeeds even when the property isn't there; only the type and the count show that
    // a window id was really read.
    bool ready = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &after, &data) == Success &&
                 type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return ready;
}

XServer::~XServer() {
    // The window manager goes first, while the display it is a client of still exists.
    if (manager_pid_ > 0) desktop_test::stop(manager_pid_);
    stop();
}

void XServer::stop() {
    if (pid_ <= 0) return;
    // SIGKILL also ends a server that suspend() has stopped; a SIGTERM would stay pending until it
    // is continued.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// A stopped server keeps its connections but answers nothing until it is continued.
void XServer::suspend(bool stopped) const {
    if (pid_ > 0) kill(pid_, stopped ? SIGSTOP : SIGCONT);
}

// Returns once xdotool has ended, with all it printed, newlines included. The arguments pass
// through a shell, so callers must quote what the shell would interpret. Error text is dropped.
std::string XServer::xdotool(const std::string& arguments) const {
    std::string command = "DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
        pclose(f);
    }
    return out;
}

unsigned long XServer::wait_for_window(const std::string& name, double seconds) const {
    double until = clock_now() + seconds;
    while (clock_now() < until) {
        // The name is a regular expression; the anchors make it match whole titles, so "tarvel"
        // doesn't find "tarvel 2". If several windows match, the first id printed is taken. The
        // result 0 is no window's id.
        std::string out = xdotool("search --onlyvisible --name '^" + name + "$'");
        if (!out.empty()) return std::strtoul(out.c_str(), nullptr, 10);
        pause_for(0.1);
    }
    return 0;
}

bool XServer::window_exists(const std::string& name) const {
    return !xdotool("search --onlyvisible --name '^" + name + "$'").empty();
}

testing_support::Picture XServer::screenshot() const {
    testing_support::Picture picture;
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return picture;
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    XImage* image = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image) {
        picture.width = a.width;
        picture.height = a.height;
        picture.pixels.resize(std::size_t(a.width) * std::size_t(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long v = XGetPixel(image, x, y);
                // The shifts fit the layout of the 24 bit screen, red in the top byte and blue in
                // the lowest: 0xFFC800 becomes 255, 200, 0.
                picture.pixels[std::size_t(y * a.width + x)] = {std::uint8_t((v & image->red_mask) >> 16),
                                                                std::uint8_t((v & image->green_mask) >> 8),
                                                                std::uint8_t(v & image->blue_mask)};
            }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return picture;
}

// Asks the window's owner to close it, as a window manager's close button does; the program
// decides what follows. True means the message was sent, not that the window is gone.
bool XServer::close_window(unsigned long window) const {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(d, window, False, NoEventMask, &e);
    // Makes sure the server has handled the event before the connection closes.
    XSync(d, False);
    XCloseDisplay(d);
    return ok != 0;
}

// ------------------------------------------------------------ programs

Program::Program(const std::string& name, const XServer& server, const std::vector<std::string>& environment,
                 ErrorOutput errors, const Launch& launch)
    : folder_(fresh_folder()) {
    start(name, server.running() ? server.display() : "", environment, errors, launch);
}

Program::Program(const std::string& name, const std::vector<std::string>& environment, ErrorOutput errors,
                 const Launch& launch)
    : folder_(fresh_folder()) {
    start(name, "", environment, errors, launch);
}

void Program::start(const std::string& name, const std::string& display, const std::vector<std::string>& environment,
                    ErrorOutput errors, const Launch& launch) {
    std::string path = testing_support::program_path(name);
    pid_ = fork();
    if (pid_ == 0) {
        // A failed preparation exits with 126 and a failed exec with 127, so wait_exit() can show
        // which it was.
        if (chdir(folder_.c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        int err = -1;
        if (errors == ErrorOutput::broken_pipe) {
            int ends[2];
            if (pipe(ends) != 0) _exit(126);
            // With no reader left, each write to standard error raises SIGPIPE or fails with
            // EPIPE.
            close(ends[0]);
            err = ends[1];
        } else if (errors == ErrorOutput::file) {
            err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (err >= 0)
            dup2(err, 2);
        else
            close(2);
        // Comes after the dup2 calls, as it also closes their sources. Descriptors inherited from
        // the test, such as its X connections, would otherwise stay open in the program.
        for (int fd = 3; fd < 64; ++fd) close(fd);
        // A negative limit leaves the resource alone. Set after the child's own opens, so a low
        // limit on open files can't stop those.
        for (auto [resource, limit] : {std::pair{RLIMIT_FSIZE, launch.file_size_limit},
                                       std::pair{RLIMIT_NOFILE, launch.open_files_limit}}) {
            if (limit < 0) continue;
            struct rlimit r{rlim_t(limit), rlim_t(limit)};
            if (setrlimit(resource, &r) != 0) _exit(126);
        }
        // An ignored signal stays ignored across exec, so a test runner that ignores one would
        // change how the program reacts.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) ::signal(s, SIG_DFL);
        unsetenv("SESTICA_SCRIPT");
        unsetenv("SESTICA_TRACE");
        unsetenv("SESTICA_WAV");
        unsetenv("SESTICA_CAPTURE_DIR");
        // Keeps SDL from opening the window on the desktop the tests are run from.
        unsetenv("WAYLAND_DISPLAY");
        setenv("HOME", folder_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // SDL's disk driver writes the samples to a file in the program's folder, where audio()
        // reads them.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "audio.raw", 1);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        // Applied last, so a test can override everything above, as client_environment() does with
        // the audio driver. "NAME=value" sets, splitting at the first equals sign; a bare "NAME"
        // unsets.
        for (const std::string& e : environment) {
            auto eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<std::string> argv = launch.wrapper;
        argv.push_back(path);
        std::vector<char*> args;
        // The pointers are taken only once argv is complete, since a further push_back could move
        // the strings.
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
}

Program::~Program() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Program::running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    int raw;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
        // waitpid reports an end only once, so it is kept. A signal counts as 128 plus its number,
        // as in a shell: SIGTERM, 15, gives 143.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    return true;
}

// Returns a negative status if the program still runs at the deadline, and leaves it running.
int Program::wait_exit(double seconds) {
    double until = clock_now() + seconds;
    while (running() && clock_now() < until) pause_for(0.02);
    return status_;
}

double Program::cpu_seconds() const {
    std::string stat = slurp("/proc/" + std::to_string(pid_) + "/stat");
    // The name stands in parentheses and may itself hold spaces or parentheses, so the last one
    // ends it.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> fields;
    std::string field;
    for (char c : stat.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields.size() < 13) return -1;
    // fields[0] is field 3, so 14 and 15 are at 11 and 12. At 100 ticks a second, 250 and 50 ticks
    // make 3 seconds.
    double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void Program::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

long Program::resident_kib() const {
    std::istringstream status(slurp("/proc/" + std::to_string(pid_) + "/status"));
    // "VmRSS:   5120 kB" gives 5120: atol skips the blanks and stops at the unit. Without such a
    // line the result is -1.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Program::error_output() const { return slurp(fs::path(folder_) / "stderr.txt"); }

std::vector<float> Program::audio() const {
    std::string raw = slurp(fs::path(folder_) / "audio.raw");
    // Usable while the program is still writing: an incomplete last sample is left out, so 4098
    // bytes give 1024 samples.
    std::vector<float> samples(raw.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

XServer::Geometry XServer::geometry(unsigned long window) const {
    std::istringstream out(xdotool("getwindowgeometry --shell " + std::to_string(window)));
    Geometry g;
    for (std::string line; std::getline(out, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

// ------------------------------------------------------------ the sound server

SoundServer::SoundServer(const std::string& folder) : folder_(folder), socket_(folder + "/native") { start(); }

bool SoundServer::start() {
    fs::create_directories(folder_);
    // The socket's existence is the sign of readiness below; one left by a killed server would end
    // the wait at once.
    fs::remove(socket_);
    pid_ = fork();
    if (pid_ == 0) {
        quiet_standard_streams();
        setenv("HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // The null sink needs no sound card, and what is played to it can be recorded from its
        // monitor, as record_monitor() does.
        std::string sink = "module-null-sink sink_name=sestica rate=48000 channels=1";
        std::string native = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
               "--disable-shm=true", "-L", sink.c_str(), "-L", native.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // At most 200 waits of 0.05 s, ten seconds in all.
    for (int i = 0; i < 200 && pid_ > 0 && !fs::exists(socket_); ++i) pause_for(0.05);
    return running();
}

void SoundServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool SoundServer::running() const { return pid_ > 0 && fs::exists(socket_); }

std::vector<std::string> SoundServer::client_environment() const {
    return {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + server(), "HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_};
}

// pactl prints one line for each stream being played, so the lines are counted; if it fails, the
// count is 0.
int SoundServer::streams() const {
    std::string command = "PULSE_SERVER=" + server() + " pactl list short sink-inputs 2>/dev/null";
    int n = 0;
    if (FILE* f = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) ++n;
        pclose(f);
    }
    return n;
}

// Returns at once with the recorder's pid, which the caller has to end and wait for. The file
// holds bare 16 bit mono samples, 96000 bytes a second.
pid_t SoundServer::record_monitor(const std::string& path) const {
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        setenv("PULSE_SERVER", server().c_str(), 1);
        execlp("parec", "parec", "--device=sestica.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
               "--latency-msec=10", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace desktop_test
