// sway, grim, wtype and swaymsg for the Wayland tests.
#include "compositor.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace wayland_test {

namespace fs = std::filesystem;

namespace {

// Steady time, so that setting the system's clock neither stretches nor cuts short a wait.
double clock_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// What a shell command prints on its standard output.
std::string output_of(const std::string& command) {
    // The command's exit status is dropped: one that fails without printing gives an empty string,
    // the same as one that could not be started.
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        pclose(f);
    }
    return out;
}

bool on_path(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Ends a child and waits for it: asked first, for sure after a second.
void end(pid_t pid) {
    // Needed because kill takes -1 as every process it may signal and 0 as the caller's own group;
    // -1 is what the pid members hold when there is no child.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (double until = clock_now() + 1; clock_now() < until; pause_for(0.01))
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The number after `"key": ` at or after `from` in sway's JSON; -1 if none.
int json_number(const std::string& json, const std::string& key, std::size_t from) {
    // The quotes around the key keep "x" from matching inside a longer name. The 4 added below
    // counts the two quotes, the colon and the space, so for "x" the number starts 5 characters
    // on.
    auto at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos) return -1;
    return std::atoi(json.c_str() + at + key.size() + 4);
}

// Quoted for a shell's single quotes.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    // A quote inside is written by closing the quoted part, adding an escaped quote and opening it
    // again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

bool compositor_tools_present() { return on_path("sway") && on_path("swaymsg") && on_path("grim") && on_path("wtype"); }

// Sets up a private folder, starts sway in it and waits until it answers. `socket_` is assigned
// only at the very end, so it stays empty when any step before fails.
Compositor::Compositor() {
    if (!compositor_tools_present()) return;
    // Under the system's temporary folder, which every user can reach:
    // the test's own may lie in a folder that `nobody` cannot enter.
    std::string pattern = (fs::temp_directory_path() / "sestica-wayland-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so `pattern` is the folder's path from
    // here on.
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    runtime_ = folder_ + "/runtime";
    fs::create_directories(runtime_);
    {
        std::ofstream config(folder_ + "/config");
        // The output's size is the one start_pointer passes on, and its place at 0 0 makes layout
        // coordinates equal to the screenshot's pixels. Floating windows keep their own size
        // instead of being tiled to fill the output.
        config << "xwayland disable\n"
                  "output HEADLESS-1 resolution 1024x768 position 0 0\n"
                  "default_border none\n"
                  "default_floating_border none\n"
                  "focus_on_window_activation focus\n"
                  "for_window [title=\".*\"] floating enable\n";
    }
    // mkdtemp makes the folder for its owner alone; `nobody` must be able to enter it and read the
    // config when the tests run as root.
    chmod(folder_.c_str(), 0755);
    chmod((folder_ + "/config").c_str(), 0644);
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return;
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        // sway makes its sockets in this folder, so the user it runs as must own it.
        if (chown(runtime_.c_str(), uid, gid) != 0) return;
    }
    chmod(runtime_.c_str(), 0700);
    // Opened before the fork and handed down as a descriptor, so the child needs no right to
    // create files in the folder after it has changed user.
    int log = open((folder_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(log, 1);
        dup2(log, 2);
        // Closes `log`, `devnull` and other low descriptors inherited from the test, so that sway
        // does not hold them open. The copies on 0 to 2 remain.
        for (int fd = 3; fd < 64; ++fd) close(fd);
        // The order matters: groups first, then the group id, the user id last, since without
        // root's rights the groups could no longer be changed. Setting the real, effective and
        // saved ids leaves no way back to root.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                               setresuid(uid, uid, uid) != 0))
            _exit(126);
        // Gone with the test, however it ends (set once the user is changed,
        // which clears it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::string config = folder_ + "/config";
        // Drops the display variables of a session the tests may be run from. The variables set
        // below have sway draw in software to an output without a screen, and start without input
        // devices.
        clearenv();
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        setenv("HOME", runtime_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        execlp("sway", "sway", "--config", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (log >= 0) close(log);
    if (pid_ < 0) return;
    // Ready once its socket is there and it answers on its IPC socket.
    for (double until = clock_now() + 20; clock_now() < until; pause_for(0.05)) {
        // sway has ended by itself and is now collected; clearing the pid keeps stop() from
        // signalling a number the system may have given to another process.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::string socket, ipc;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runtime_, error)) {
            std::string name = entry.path().filename().string();
            // Takes "wayland-1" but not "wayland-1.lock", the lock file beside it.
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) socket = entry.path().string();
            if (name.rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
        }
        if (socket.empty() || ipc.empty()) continue;
        // Must be set before the question below, as swaymsg() reads it.
        ipc_ = ipc;
        if (swaymsg("-t get_outputs").find("HEADLESS-1") == std::string::npos) continue;
        socket_ = socket;
        return;
    }
    stop();
}

Compositor::~Compositor() {
    // The keyboard's client is ended while its compositor still runs, and the folder is removed
    // only once sway is gone and can write nothing more into it.
    unplug_keyboard();
    stop();
    if (!folder_.empty()) {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
}

// Kills without asking first and waits, so no zombie is left. With no sway running it only clears
// the members, so the constructor and the destructor can both call it.
void Compositor::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    socket_.clear();
}

std::vector<std::string> Compositor::client_environment() const {
    // In the form RunSetup's `environment` takes: the bare name unsets DISPLAY, so a client cannot
    // turn to an X server instead. The socket is given by its full path, so the client needs no
    // XDG_RUNTIME_DIR to find it.
    return {"WAYLAND_DISPLAY=" + socket_, "DISPLAY"};
}

testing_support::Picture Compositor::screenshot() const {
    testing_support::Picture picture;
    std::string ppm = output_of("WAYLAND_DISPLAY=" + shell_quoted(socket_) + " grim -t ppm - 2>/dev/null");
    // P6, width, height, 255, one white space, then the pixels.
    int width = 0, height = 0, most = 0, used = 0;
    // %n stores how many characters were read and is not counted in the result, hence 3. For "P6
    // 1024 768 255" `used` is 15, and the pixels start at 16, after the one white space.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &most, &used) != 3 || most != 255) return picture;
    std::size_t start = std::size_t(used) + 1;
    // Output cut short gives the empty picture instead of a read past its end; at 1024x768 with
    // that header 2359312 bytes are needed.
    if (width <= 0 || height <= 0 || ppm.size() < start + std::size_t(width) * std::size_t(height) * 3) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) picture.pixels[i][std::size_t(c)] = std::uint8_t(ppm[start + i * 3 + std::size_t(c)]);
    return picture;
}

bool Compositor::wtype(const std::string& arguments) const {
    // `arguments` goes to the shell as it stands, so it can hold several words, and the caller
    // quotes what needs quoting. The call returns once wtype has ended.
    return std::system(("WAYLAND_DISPLAY=" + shell_quoted(socket_) + " wtype " + arguments + " 2>/dev/null").c_str()) ==
           0;
}

std::string Compositor::swaymsg(const std::string& arguments) const {
    return output_of("swaymsg -s " + shell_quoted(ipc_) + " " + arguments + " 2>/dev/null");
}

int Compositor::keyboards() const {
    std::string inputs = swaymsg("-t get_inputs");
    int n = 0;
    // Moving on by one character is enough to leave the match just counted.
    for (std::size_t at = 0; (at = inputs.find("\"type\": \"keyboard\"", at)) != std::string::npos; ++at) ++n;
    return n;
}

bool Compositor::plug_keyboard() {
    if (keyboard_pid_ > 0) return true;
    // Counted before the fork, because the new keyboard is recognised only by the count rising
    // above this.
    int before = keyboards();
    keyboard_pid_ = fork();
    if (keyboard_pid_ == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A day's wait before its one key, F24, which nothing answers.
        execlp("wtype", "wtype", "-s", "86400000", "-k", "F24", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (double until = clock_now() + 5; clock_now() < until; pause_for(0.05))
        if (keyboards() > before) return true;
    return false;
}

void Compositor::unplug_keyboard() {
    // Does nothing when no keyboard is plugged in; clearing the pid afterwards lets plug_keyboard
    // start a new one.
    end(keyboard_pid_);
    keyboard_pid_ = -1;
}

pid_t Compositor::start_pointer(const std::string& arguments) const {
    // exec puts the pointer program in the shell's place, so the pid returned is the program's
    // own, and the death signal set in the child still holds for it.
    std::string command = "WAYLAND_DISPLAY=" + shell_quoted(socket_) + " exec " SESTICA_WAYLAND_POINTER " 1024x768 " +
                          arguments + " 2>/dev/null";
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

bool Compositor::wait_pointer(pid_t pid) {
    int status = 0;
    // True only for a normal exit with status 0; a failed fork, a signal or another status gives
    // false. The wait collects the child, so each pid can be waited for once.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Compositor::pointer(const std::string& arguments) const { return wait_pointer(start_pointer(arguments)); }

WindowPlace Compositor::window(const std::string& title) const {
    WindowPlace place;
    std::string tree = swaymsg("-t get_tree");
    std::string quoted;
    // As sway's JSON writes it.
    for (char ch : title)
        quoted += ch == '"' || ch == '\\' || ch == '/' ? std::string("\\") + ch : std::string(1, ch);
    // Title a/b is searched for as a\/b. The first match in the tree is used, and a title not
    // found gives the default place.
    auto name = tree.find("\"name\": \"" + quoted + "\"");
    if (name == std::string::npos) return place;
    // A window's "rect" comes before its name, its "fullscreen_mode" after.
    auto rect = tree.rfind("\"rect\": {", name);
    if (rect == std::string::npos) return place;
    // Each number is the first of its name after this "rect", which makes it the window's own and
    // not that of a container earlier in the tree.
    place.x = json_number(tree, "x", rect);
    place.y = json_number(tree, "y", rect);
    place.width = json_number(tree, "width", rect);
    place.height = json_number(tree, "height", rect);
    place.fullscreen = json_number(tree, "fullscreen_mode", name) == 1;
    return place;
}

WindowPlace Compositor::wait_for_window(const std::string& title, double seconds) const {
    for (double until = clock_now() + seconds; clock_now() < until; pause_for(0.1)) {
        WindowPlace place = window(title);
        // A width above 0 is what tells a window found from the default place, which is also
        // returned when the time runs out.
        if (place.width > 0) return place;
    }
    return {};
}

bool Compositor::close_window(const std::string& title) const {
    // sway reads the title as a regular expression; ^ and $ make it match the whole title. True
    // means sway accepted the command, and the window may still be there for a moment.
    return swaymsg("'[title=\"^" + title + "$\"]' kill").find("\"success\": true") != std::string::npos;
}

}  // namespace wayland_test
