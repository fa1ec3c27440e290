// Test support for end-to-end runs under Wayland: a private sway on its
// headless backend (no screen, no input device, pixels drawn by the
// processor), grim for its screenshots, wtype for keys and swaymsg for the
// windows it manages.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "scripted.h"

namespace wayland_test {

// Where a window is on the output and whether it fills it.
struct WindowPlace {
    int x = -1, y = -1, width = -1, height = -1;
    bool fullscreen = false;
};

// sway on a 1024x768 headless output, in a folder of its own, with no X
// server (XWayland off) and every window floating at the size it asks
// for. sway refuses to run as root: started by root it runs as the user
// `nobody`, which every Debian system has; started by anyone else, as
// that user. Stopped at the end.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool running() const { return pid_ > 0 && !socket_.empty(); }
    // The absolute path of its socket, for WAYLAND_DISPLAY.
    const std::string& socket() const { return socket_; }
    // A program's environment for it: WAYLAND_DISPLAY, and DISPLAY unset.
    std::vector<std::string> client_environment() const;

    // The whole output as 8-bit RGB (grim).
    testing_support::Picture screenshot() const;
    // Runs wtype with `arguments` (shell words); whether it succeeded.
    // wtype plugs in a keyboard of its own for the call and removes it.
    bool wtype(const std::string& arguments) const;
    // Runs swaymsg with `arguments`; what it printed.
    std::string swaymsg(const std::string& arguments) const;

    // A keyboard plugged in until unplug_keyboard (a wtype that waits), so
    // that the seat keeps a keyboard between the wtype calls; whether
    // sway lists it.
    bool plug_keyboard();
    void unplug_keyboard();
    // How many keyboards the seat has now.
    int keyboards() const;

    // A pointer plugged in for the run of sestica-wayland-pointer with
    // `arguments` (its commands: "move X Y", "click", "wait MS"), which
    // starts them once the seat's clients have taken it and unplugs it at
    // the end; pointer() waits for the end, start_pointer() does not (its
    // pid, for wait_pointer).
    bool pointer(const std::string& arguments) const;
    pid_t start_pointer(const std::string& arguments) const;
    static bool wait_pointer(pid_t pid);

    // Where the window titled exactly `title` is; nothing (-1) if none
    // appears in `seconds`.
    WindowPlace wait_for_window(const std::string& title, double seconds = 10) const;
    WindowPlace window(const std::string& title) const;
    // Asks the window to close, as a close button does.
    bool close_window(const std::string& title) const;

    // Ends the compositor at once, as a crash does.
    void stop();

private:
    std::string folder_, runtime_, socket_, ipc_;
    pid_t pid_ = -1;
    pid_t keyboard_pid_ = -1;
};

// Whether sway, grim and wtype are installed (NEED_COMPOSITOR skips the
// test when not; ./dev installs them for the tests).
bool compositor_tools_present();

}  // namespace wayland_test

#define NEED_COMPOSITOR(compositor)                                                               \
    ASSERT_TRUE(wayland_test::compositor_tools_present()) << "sway, grim and wtype are not installed"; \
    ASSERT_TRUE((compositor).running()) << "sway did not start on its headless backend"
