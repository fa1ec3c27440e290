// The desktop backend on SDL2: the window and its presenter, the sound card,
// the recordings and the input, each a unit of its own; this class forwards
// the services' requests to them, answers the window's own keys and keeps
// the program's time, which stands still while it is paused.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "desktop/captures.h"
#include "desktop/desktop.h"
#include "desktop/input.h"
#include "desktop/outside_file.h"
#include "desktop/recorder.h"
#include "desktop/session_trace.h"
#include "desktop/stop_watch.h"
#include "kit/frame_ahead.h"
#include "kit/settings.h"
#include "desktop/sound.h"
#include "desktop/time_source.h"
#include "desktop/video_capture.h"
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

std::string working_folder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The capture folder from the environment and the user's files; a setting
// that names none is said on standard error.
CaptureFolder capture_folder_now(const std::string& name) {
    CaptureFolder folder = capture_folder([](const char* v) -> const char* { return std::getenv(v); },
                                          [&name](const std::string& path) { return read_outside_file(name, path); },
                                          working_folder());
    if (!folder.complaint.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), folder.complaint.c_str());
    return folder;
}

const char* home() {
    const char* h = std::getenv("HOME");
    return h ? h : "";
}

// The display opens first: without one nothing else starts.
struct DisplayOpened {
    DisplayOpened() { open_display(); }
};

// How much the volume keys move it.
constexpr int volume_step = 10;

class SdlBackend final : public Backend, DesktopEvents {
public:
    SdlBackend(std::string name, std::unique_ptr<TimeSource> time, const DesktopFiles& files)
        : watch_(name),
          time_(std::move(time)),
          start_(time_->monotonic()),
          origin_(dos_clock(*time_)),
          settings_(settings_of(name)),
          trace_(files.trace.empty() ? nullptr : std::make_unique<SessionTrace>(name, files.trace)),
          recorder_(name, [this] { return now(); }, files.wav),
          video_(name, [this] { return now(); }, files.video),
          window_(name, settings_.square_pixels, settings_.fullscreen),
          captures_(name, capture_folder_now(name), home()),
          sound_(name, [this] { return now(); }, settings_.volume),
          input_(window_, *this, [this] { return now(); }) {
        window_.on_change = [this] { input_.settle(); };
    }

    ~SdlBackend() override { close(); }

    // The program's time, or the start of the slot a frame was shown ahead
    // of.
    double now() override { return ahead_.now(program_time()); }
    void wait_until(double t) override { input_.wait_until(t); }

    void wait_for_frame(double t) override {
        if (!ahead_.goes_now(program_time(), t)) input_.wait_until(t);
    }
    bool next_input(InputEvent& event) override { return input_.next(event); }
    void show(const Frame& frame) override {
        ahead_.shown(program_time(), frame);
        window_.show(frame);
        video_.show(frame);
    }

    void sound(const Tone& tone) override {
        sound_.sound(tone);
        recorder_.sound(tone);
        video_.sound(tone);
        if (trace_) trace_->tone(tone);
    }

    void silence() override {
        sound_.silence();
        recorder_.silence();
        video_.silence();
        if (trace_) trace_->silence(now());
    }

    void beep() override {
        sound_.beep();
        recorder_.beep();
        video_.beep();
        if (trace_) trace_->line(now(), "beep");
    }

    bool has_mouse() override { return true; }
    int video_memory_kib() override { return 256; }
    DosTime clock_origin() override { return origin_; }
    // The system's local time, read at every call: after a pause it has
    // moved on by the pause, as a PC's clock did while its BIOS held the
    // program.
    DosTime read_clock() override { return dos_clock(*time_); }
    double clock_moves_at() override { return now() + dos_clock_moves_in(time_->local_seconds()); }
    void trace(const std::string& line) override {
        if (trace_) trace_->line(now(), line);
    }
    bool tracing() const override { return bool(trace_); }

    void finish(int status) override {
        if (finished_) return;
        close();
        // A session that ended well, but whose trace, sound or video file
        // is not whole, is no success (each was said when it failed).
        if (status == 0 && (recorder_.session_failed() || video_.session_failed() || (trace_ && trace_->failed())))
            throw RunStopped{status_trace_failed};
    }

private:
    // The program's time: the monotonic clock less the time it was paused.
    double program_time() { return (paused_ ? paused_at_ : time_->monotonic()) - start_ - paused_for_; }

    // The window's own keys.
    void key(WindowKey key) override {
        switch (key) {
        case WindowKey::capture:
        case WindowKey::capture_raw: {
            Frame frame;
            window_.note(window_.shown_frame(frame) ? captures_.save_picture(frame, key == WindowKey::capture_raw)
                                                    : "no picture to capture yet");
            break;
        }
        case WindowKey::record:
            window_.note(recorder_.toggle(captures_));
            window_.set_recording(recorder_.recording());
            break;
        case WindowKey::record_video: {
            Frame frame;
            window_.note(video_.toggle(captures_, window_.shown_frame(frame) ? &frame : nullptr));
            window_.set_recording_video(video_.recording());
            break;
        }
        case WindowKey::mute:
            sound_.set_muted(!sound_.muted());
            window_.note(volume_note());
            break;
        case WindowKey::volume_down:
        case WindowKey::volume_up:
            sound_.set_volume(sound_.volume() + (key == WindowKey::volume_up ? volume_step : -volume_step));
            sound_.set_muted(false);
            window_.note(volume_note());
            break;
        }
    }

    std::string volume_note() const {
        std::string note = sound_.muted() ? "sound off (Ctrl+F7 turns it on)" : "volume " + std::to_string(sound_.volume());
        if (!sound_.playing()) note += ", no audio device";
        return note;
    }

    // The audio callback reads the time too: it is changed only while the
    // card is paused or its callback asleep, which waits for a callback that
    // runs to end.
    void paused(bool paused) override {
        if (paused) {
            sound_.pause(true);
            paused_at_ = time_->monotonic();
            paused_ = true;
        } else {
            paused_for_ += time_->monotonic() - paused_at_;
            paused_ = false;
            sound_.pause(false);
        }
        window_.set_paused(paused);
    }

    void at_look() override {
        recorder_.write_sounded();
        // A recording that failed on its way has ended.
        window_.set_recording(recorder_.recording());
        std::string ended = video_.look();
        if (!ended.empty()) window_.note(ended);
        window_.set_recording_video(video_.recording());
        window_.refresh_title();
        sound_.retry_device();
    }

    // SDL says a sound device went away.
    void device_removed(SDL_AudioDeviceID device) override { sound_.device_removed(device); }

    void close() {
        if (finished_) return;
        finished_ = true;
        recorder_.close();
        video_.close();
        if (trace_) trace_->close(now());
        sound_.close();
        window_.close();
        // On a lost display SDL's own end would ask it for more.
        if (!window_.lost()) SDL_Quit();
    }

    // First of all: a stop signal ends the run even where it is held up.
    StopWatch watch_;
    DisplayOpened display_;
    std::unique_ptr<TimeSource> time_;
    double start_;
    bool paused_ = false;
    double paused_at_ = 0, paused_for_ = 0;
    // now() stands here until the program's time passes it; the audio
    // callback reads it too.
    FrameAhead ahead_;
    DosTime origin_;
    DesktopSettings settings_;
    // The files the environment names come first: one that cannot be
    // written ends the run before a window or the sound card opens.
    std::unique_ptr<SessionTrace> trace_;
    Recorder recorder_;
    VideoCapture video_;
    Window window_;
    Captures captures_;
    Sound sound_;
    Input input_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_desktop_backend(const std::string& program_name, const DesktopFiles& files) {
    return std::make_unique<SdlBackend>(program_name, system_time(), files);
}

}  // namespace svc
