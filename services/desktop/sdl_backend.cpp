// The desktop backend on SDL2: the window and its presenter, the sound card
// and its recording, and the input, each a unit of its own; this class only
// forwards the services' requests to them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "desktop/desktop.h"
#include "desktop/input.h"
#include "kit/settings.h"
#include "desktop/sound.h"
#include "desktop/time_source.h"
#include "desktop/window.h"

namespace svc {

namespace {

using namespace desktop;

// The environment's settings; each value not understood is named on
// standard error with the default taken instead.
DesktopSettings settings_of(const std::string& name) {
    DesktopSettings s = read_desktop_settings([](const char* variable) -> const char* { return std::getenv(variable); });
    for (const auto& line : s.complaints) std::fprintf(stderr, "%s: %s\n", name.c_str(), line.c_str());
    return s;
}

// The display opens first: without one nothing else starts.
struct DisplayOpened {
    DisplayOpened() {
        catch_signals();
        open_display();
    }
};

class SdlBackend final : public Backend {
public:
    SdlBackend(std::string name, std::unique_ptr<TimeSource> time)
        : time_(std::move(time)),
          start_(time_->monotonic()),
          origin_(dos_clock(*time_)),
          settings_(settings_of(name)),
          window_(name, settings_.square_pixels, settings_.fullscreen),
          sound_(name, [this] { return now(); }, settings_.volume),
          input_(window_, sound_, [this] { return now(); }) {
        window_.on_change = [this] { input_.settle(); };
    }

    ~SdlBackend() override { finish(0); }

    // The wall clock, or the start of the slot a frame was shown ahead of.
    double now() override { return std::max(wall(), ahead_to_); }
    void wait_until(double t) override { input_.wait_until(t); }

    // A frame whose slot is the next one goes out at once when nothing was
    // shown in the current slot: a key's picture and tone do not wait for
    // the slot's start. At most one frame a slot still goes out, so a frame
    // loop keeps the slots' pace.
    void wait_for_frame(double t) override {
        double w = wall();
        long slot = long(std::floor(w / frame_slot));
        if (slot > shown_slot_ && t <= double(slot + 1) * frame_slot + 1e-9) {
            ahead_to_ = std::max(ahead_to_, t);
            return;
        }
        input_.wait_until(t);
    }
    bool next_input(InputEvent& event) override { return input_.next(event); }
    void show(const Frame& frame) override {
        shown_slot_ = long(std::floor(wall() / frame_slot));
        window_.show(frame);
    }
    void sound(const Tone& tone) override { sound_.sound(tone); }
    void silence() override { sound_.silence(); }
    void beep() override { sound_.beep(); }
    bool has_mouse() override { return true; }
    int video_memory_kib() override { return 256; }
    ClockOrigin clock_origin() override { return origin_; }
    ClockOrigin read_clock() override { return dos_clock(*time_); }
    void trace(const std::string&) override {}

    void finish(int) override {
        if (finished_) return;
        finished_ = true;
        sound_.close();
        window_.close();
        // On a lost display SDL's own end would ask it for more.
        if (!window_.lost()) SDL_Quit();
    }

private:
    double wall() { return time_->monotonic() - start_; }

    DisplayOpened display_;
    std::unique_ptr<TimeSource> time_;
    double start_;
    double ahead_to_ = 0;    // now() stands here until the wall clock passes it
    long shown_slot_ = -1;   // the wall clock's slot of the last frame shown
    ClockOrigin origin_;
    DesktopSettings settings_;
    Window window_;
    Sound sound_;
    Input input_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_desktop_backend(const std::string& program_name) {
    return std::make_unique<SdlBackend>(program_name, system_time());
}

}  // namespace svc
