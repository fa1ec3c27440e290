// The window and its display.
#include "desktop/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "kit/quoting.h"
#include "desktop/descriptors.h"
#include "desktop/quiet_stderr.h"
#include "desktop/renderer_probe.h"
#include "desktop/wayland_keyboard.h"
#include "desktop/x11_watch.h"

namespace svc::desktop {

namespace {

std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The largest window drawn: four times the pixels of 4K (7680x4320, 127 MiB
// of 32-bit pixels), or the displays' whole desktop where that is larger. A
// window made larger from outside (no window manager keeps it to its
// largest size) is given this size back before it is drawn.
void size_bound(int& w, int& h) {
    w = 7680;
    h = 4320;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    w = std::max(w, right - left);
    h = std::max(h, bottom - top);
}

// How long a note stays in the title.
constexpr double note_seconds = 3;

double monotonic_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void open_display() {
    // These decide what is loaded into the process, so they win over the
    // same variables inherited from the environment
    // (SDL_FRAMEBUFFER_ACCELERATION=1 would load an emulated OpenGL driver
    // where no graphics card renders).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "0", SDL_HINT_OVERRIDE);
    // The stop signals are the run's (caught at its start).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    std::string x = variable("DISPLAY"), wayland = variable("WAYLAND_DISPLAY"), asked = variable("SDL_VIDEODRIVER");
#ifdef _WIN32
    // Windows has one window system, SDL's "windows", whatever DISPLAY says.
    if (asked.empty()) asked = "windows";
#endif
    if (x.empty() && wayland.empty() && asked.empty())
        throw std::runtime_error("cannot open a window, no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
    // Only the window systems the environment names are tried: one that is
    // not there would say so in words of its own.
    if (asked.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland.empty() ? "x11" : x.empty() ? "wayland" : "x11,wayland");
    // The environment's words are quoted, as every outside text is.
    std::string named;
    if (!x.empty()) named = "the display " + trace_quoted(x) + " (DISPLAY)";
    if (!wayland.empty())
        named += (named.empty() ? "" : " nor ") + std::string("the Wayland display ") + trace_quoted(wayland) +
                 " (WAYLAND_DISPLAY)";
    if (!asked.empty()) named = "the display of SDL_VIDEODRIVER=" + trace_quoted(asked);
    // Asked beside the start-up, in a child, with the hints set above.
    start_renderer_probe();
    int failed;
    {
        QuietStderr quiet;
        failed = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (failed != 0) {
        end_renderer_probe();
        SDL_Quit();
        if (std::string why = descriptors_short(); !why.empty())
            throw std::runtime_error("cannot open a window: " + why);
        throw std::runtime_error("cannot open a window, cannot reach " + named);
    }
    // Drivers that draw nowhere are taken only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (asked.empty() && driver &&
        (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "evdev"))) {
        end_renderer_probe();
        SDL_Quit();
        throw std::runtime_error("cannot open a window, cannot reach " + named);
    }
}

Window::Window(std::string name, bool square_pixels, bool fullscreen)
    : name_(std::move(name)), square_(square_pixels), fullscreen_(fullscreen) {}

Window::~Window() { close(); }

bool Window::lost() const { return x11_window_gone() || x11_display_gone(); }

void Window::open() {
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Made at the size it will have where the display's pixels are the
    // window's (size_window corrects it where they are not), so that its
    // drawing surface is made once.
    int w = 640, h = 480;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        int k = window_multiple(usable.w, usable.h);
        w = 640 * k;
        h = 480 * k;
    }
    window_ = SDL_CreateWindow(name_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", name_.c_str(), trace_quoted(SDL_GetError()).c_str());
        failed_ = true;
        return;
    }
    wayland_window_opened();
    size_bound(bound_w_, bound_h_);
    SDL_SetWindowMaximumSize(window_, bound_w_, bound_h_);
    presenter_ = std::make_unique<Presenter>(window_, square_, graphics_card_renders());
    if (!presenter_->ok()) {
        std::fprintf(stderr, "%s: cannot draw in the window: %s\n", name_.c_str(),
                     trace_quoted(SDL_GetError()).c_str());
        presenter_.reset();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        failed_ = true;
        return;
    }
    // Watched once the renderer is made: making it may give the window a
    // new X window.
    watch_x11(window_);
    size_window();
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    if (fullscreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(SDL_DISABLE);
    cursor_hidden_ = true;
}

// The largest whole multiple of 640x480 the desktop has room for, in the
// display's own pixels.
void Window::size_window() {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    presenter_->output_size(pw, ph);
    double density = ww > 0 && pw > 0 ? double(pw) / ww : 1.0;
    SDL_Rect usable;
    int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    int k = window_multiple(int((usable.w - left - right) * density), int((usable.h - top - bottom) * density));
    int w = int(640 * k / density + 0.5), h = int(480 * k / density + 0.5);
    SDL_SetWindowMinimumSize(window_, int(320 / density), int(240 / density));
    if (w != ww || h != wh) {
        SDL_SetWindowSize(window_, w, h);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
}

bool Window::within_bound() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= bound_w_ && h <= bound_h_) {
        asked_w_ = asked_h_ = 0;
        return true;
    }
    int nw = std::min(w, bound_w_), nh = std::min(h, bound_h_);
    if (nw != asked_w_ || nh != asked_h_) {
        SDL_SetWindowSize(window_, nw, nh);
        asked_w_ = nw;
        asked_h_ = nh;
    }
    return false;
}

void Window::show(const Frame& frame) {
    if (lost()) return;
    if (frame.text_mode) {
        // The text screen: the desktop shows again, as it did at start.
        if (presenter_) presenter_->forget();
        if (window_ && visible_) {
            // SDL waits for the window's unmap without a timeout: it
            // must not be destroyed from outside meanwhile.
            x11_with_window_held([this] { SDL_HideWindow(window_); });
            visible_ = false;
        }
        return;
    }
    if (!window_ && !failed_) open();
    if (!window_) return;
    if (!presenter_->take(frame) && visible_) return;
    // Nothing is drawn into a window larger than the bound: it is sized
    // back first, and drawn when it is.
    if (!within_bound()) return;
    if (!visible_) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        visible_ = true;
        changed();
        presenter_->present();
        after_drawing();
        return;
    }
    presenter_->present_changes();
    after_drawing();
}

void Window::present() {
    if (!presenter_ || lost() || !within_bound()) return;
    presenter_->present();
    after_drawing();
}

void Window::restore() {
    if (!presenter_ || lost() || !within_bound()) return;
    presenter_->restore();
    after_drawing();
}

// The window's pixels are as large as the window: where they find no
// memory, the window is asked to half its size, again until they do, and
// the largest size drawn stays there for the rest of the run.
void Window::after_drawing() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (!presenter_->starved()) {
        if (starved_w_ > 0) {
            std::string sizes = std::to_string(starved_w_) + "x" + std::to_string(starved_h_) + "; it is drawn at " +
                                std::to_string(w) + "x" + std::to_string(h);
            std::fprintf(stderr, "%s: no memory for the window's pixels at %s\n", name_.c_str(), sizes.c_str());
            note("no memory for the window at " + sizes);
            starved_w_ = starved_h_ = 0;
        }
        return;
    }
    if (starved_w_ == 0) {
        starved_w_ = w;
        starved_h_ = h;
    }
    int least_w = 0, least_h = 0;
    SDL_GetWindowMinimumSize(window_, &least_w, &least_h);
    int nw = std::max(w / 2, least_w), nh = std::max(h / 2, least_h);
    if (nw >= bound_w_ && nh >= bound_h_) return;  // as small as it goes
    bound_w_ = std::min(bound_w_, nw);
    bound_h_ = std::min(bound_h_, nh);
    SDL_SetWindowMaximumSize(window_, bound_w_, bound_h_);
    // A full screen cannot be made smaller: the window leaves it.
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) {
        fullscreen_ = false;
        SDL_SetWindowFullscreen(window_, 0);
    }
    within_bound();
}

void Window::toggle_fullscreen() {
    if (!window_ || lost()) return;
    fullscreen_ = !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (fullscreen_) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Leaving fullscreen, SDL keeps the display's size as the window's until
    // the window manager says otherwise, and with none it never does: the
    // window gets back the size it had.
    if (!fullscreen_ && windowed_w_ > 0) SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    changed();
    present();
}

void Window::changed() {
    if (window_) {
        SDL_GetWindowPosition(window_, &seen_.x, &seen_.y);
        SDL_GetWindowSize(window_, &seen_.w, &seen_.h);
        seen_.fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    }
    if (on_change) on_change();
}

void Window::look_for_changes() {
    if (!window_ || !visible_ || lost()) return;
    Placement now;
    SDL_GetWindowPosition(window_, &now.x, &now.y);
    SDL_GetWindowSize(window_, &now.w, &now.h);
    now.fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    if (now != seen_) changed();
}

bool Window::shown_frame(Frame& frame) const { return presenter_ && presenter_->shown_frame(frame); }

void Window::note(const std::string& text) {
    note_ = text;
    note_until_ = monotonic_now() + note_seconds;
    show_title();
}

void Window::set_paused(bool paused) {
    paused_ = paused;
    show_title();
}

void Window::set_recording(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    show_title();
}

void Window::set_recording_video(bool recording) {
    if (recording == recording_video_) return;
    recording_video_ = recording;
    show_title();
}

void Window::refresh_title() {
    if (note_.empty() || monotonic_now() < note_until_) return;
    note_.clear();
    show_title();
}

// The name, then the pause, then the note or, when there is none, the
// recordings that run.
void Window::show_title() {
    if (!window_ || lost()) return;
    std::string title = name_;
    if (paused_) title += " - paused, a key goes on";
    if (!note_.empty())
        title += " - " + note_;
    else if (recording_ && recording_video_)
        title += " - recording the speaker and video";
    else if (recording_)
        title += " - recording the speaker";
    else if (recording_video_)
        title += " - recording video";
    SDL_SetWindowTitle(window_, title.c_str());
}

bool Window::pointer_at(int x, int y, Pointer& p) {
    if (!window_ || !presenter_ || lost()) return false;
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    presenter_->output_size(ow, oh);
    double px = (x + 0.5) * ow / std::max(ww, 1), py = (y + 0.5) * oh / std::max(wh, 1);
    const Rect& picture = presenter_->picture();
    bool over = over_picture(picture, px, py);
    if (over != cursor_hidden_) {
        SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        cursor_hidden_ = over;
    }
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    p.screen_x = wx + x;
    p.screen_y = wy + y;
    p.pixel = pixel_at(picture, presenter_->frame_width(), presenter_->frame_height(), px, py);
    return true;
}

void Window::pointer_now(int& x, int& y) const {
    x = y = 0;
    if (!lost()) SDL_GetGlobalMouseState(&x, &y);
}

void Window::close() {
    // On a lost display every request would fail: the process ends soon
    // and takes the window with it.
    if (x11_display_gone()) {
        (void)presenter_.release();
        window_ = nullptr;
        return;
    }
    presenter_.reset();
    end_renderer_probe();
    // SDL hides the window first and waits for its unmap without a
    // timeout: a window another client destroyed, before or meanwhile,
    // would never give it. One found gone is left to the X server, which
    // takes it with the process's connection; SDL is then not asked to
    // end either (Window::lost).
    if (window_) x11_with_window_held([this] { SDL_DestroyWindow(window_); });
    window_ = nullptr;
    visible_ = false;
}

}  // namespace svc::desktop
