// The web page's backend: the picture and its captures, the page's input
// and waits, the speaker and its recording, and the trace, each a unit of
// its own over the bridge to the page's script (page_bridge.h); this class
// forwards the services' requests to them and keeps the page's time. The
// page's own keys and buttons reach it through the exported sestica_*
// functions at the end.
#include <emscripten.h>

#include <memory>

#include "web/web_backend.h"
#include "kit/frame_ahead.h"
#include "kit/settings.h"
#include "web/page_bridge.h"
#include "web/page_events.h"
#include "web/page_picture.h"
#include "web/page_speaker.h"
#include "web/page_trace.h"

namespace svc {

namespace {

using namespace web;

class WebBackend;
WebBackend* the_page = nullptr;

class WebBackend final : public Backend {
public:
    explicit WebBackend(const PageSettings& settings)
        : start_ms_(emscripten_get_now()),
          origin_(dos_clock_at(local_time_now())),
          video_memory_kib_(settings.video_memory_kib),
          // The page reads what the program shows from its trace (describe.js),
          // so it always has one; under ?trace it keeps and logs the lines.
          trace_(std::make_unique<PageTrace>(settings.tracing, settings.trace_window)),
          speaker_([this] { return now(); }, settings.volume),
          events_(picture_, [this] { return now(); }, start_ms_, [this] { speaker_.look(); }) {
        the_page = this;
    }
    ~WebBackend() override {
        if (the_page == this) the_page = nullptr;
    }

    // The page's time, or the start of the slot a frame was shown ahead of.
    double now() override { return ahead_.now(page_time()); }

    // After a wait the speaker's entries that started meanwhile are traced.
    void wait_until(double t) override {
        events_.wait_until(t);
        if (trace_) trace_->flush(now());
    }

    void wait_for_frame(double t) override {
        if (!ahead_.goes_now(page_time(), t)) wait_until(t);
    }

    bool next_input(InputEvent& event) override { return events_.next(event); }

    void show(const Frame& frame) override {
        ahead_.shown(page_time(), frame);
        picture_.show(frame);
        events_.text_screen(frame.text_mode);
    }

    void sound(const Tone& tone) override {
        if (trace_) trace_->tone(tone);
        speaker_.sound(tone);
    }

    void silence() override {
        speaker_.silence();
        if (trace_) trace_->silence(now());
    }

    void beep() override {
        if (trace_) trace_->line(now(), "beep");
        speaker_.beep();
    }

    bool has_mouse() override { return true; }
    int video_memory_kib() override { return video_memory_kib_; }
    DosTime clock_origin() override { return origin_; }
    // The browser's local time on every reading, as the desktop's.
    DosTime read_clock() override { return dos_clock_at(local_time_now()); }
    double clock_moves_at() override { return now() + dos_clock_moves_in(local_seconds_now()); }

    void trace(const std::string& line) override {
        if (trace_) trace_->line(now(), line);
    }
    bool tracing() const override { return bool(trace_); }

    // The page learns what the status means (page.js) from the status.
    void finish(int status) override {
        speaker_.end();
        if (trace_) trace_->flush(now());
        picture_.ended();
        web_finish(status);
    }

    // Ctrl+F5 and the page's buttons.
    bool save_picture(bool raw) { return picture_.save(raw); }
    // Ctrl+F6 and the page's button.
    bool toggle_sound_recording() { return speaker_.toggle_recording(); }

private:
    // Seconds since the run began, on the page's own clock, less the time
    // the program was paused.
    double page_time() const { return (emscripten_get_now() - web_paused_ms() - start_ms_) / 1000.0; }

    double start_ms_;
    FrameAhead ahead_;
    DosTime origin_;
    int video_memory_kib_;
    std::unique_ptr<PageTrace> trace_;
    PageSpeaker speaker_;
    PagePicture picture_;
    PageEvents events_;
};

}  // namespace

std::unique_ptr<Backend> make_web_backend(const PageSettings& settings) {
    return std::make_unique<WebBackend>(settings);
}

}  // namespace svc

// The page's own keys and buttons, called from its scripts between the
// program's turns.
extern "C" {

// Saves the picture shown (raw: one to one); 0 when there is none.
EMSCRIPTEN_KEEPALIVE int sestica_save_picture(int raw) {
    return svc::the_page && svc::the_page->save_picture(raw != 0);
}

// Starts or ends the sound recording; 1 when it now records.
EMSCRIPTEN_KEEPALIVE int sestica_toggle_sound_recording() {
    return svc::the_page && svc::the_page->toggle_sound_recording();
}

// The page's time, the backend's now(), in seconds.
EMSCRIPTEN_KEEPALIVE double sestica_now() { return svc::the_page ? svc::the_page->now() : 0; }
}
