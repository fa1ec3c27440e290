// The scripted backend: virtual time that moves only when the services wait,
// releasing the script's events as it passes, and the trace, pictures,
// sound and video of the run written out.
#include "scripted/scripted_backend.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

#include "scripted/sound_render.h"
#include "scripted/video_render.h"

#include "kit/quoting.h"
#include "kit/stop_signal.h"
#include "kit/trace_line.h"
#include "files/safe_file.h"

#ifdef SESTICA_HAVE_PICTURES
#include "files/png_writer.h"
#endif

namespace svc {

namespace {

// The run's time limit after the last event, so a scripted run never hangs.
constexpr double quiet_limit = 600;

class ScriptBackend final : public Backend {
public:
    ScriptBackend(Script script, const std::string& trace_path, const std::string& wav_path,
                  const std::string& video_path)
        : script_(std::move(script)), lines_([this](const std::string& l) { line(l); }) {
        if (!wav_path.empty()) {
            sound_ = std::make_unique<SoundRender>();
            if (!sound_->open(wav_path))
                throw ScriptError{"cannot write the sound " + trace_quoted(wav_path) + ": " + sound_->error(),
                                  status_trace_failed};
        }
        if (!video_path.empty()) {
            video_ = std::make_unique<VideoRender>();
            if (!video_->open(video_path))
                throw ScriptError{"cannot write the video " + trace_quoted(video_path) + ": " + video_->error(),
                                  status_trace_failed};
        }
        if (!trace_path.empty()) {
            trace_ = open_trace(trace_path);
            if (!trace_.good())
                throw ScriptError{"cannot write the trace " + trace_quoted(trace_path) + ": " + trace_.error(),
                                  status_trace_failed};
        }
        double last = script_.events.empty() ? 0 : script_.events.back().time;
        deadline_ = last + quiet_limit;
    }

    double now() override { return now_; }

    // Virtual time: the frame waits for its slot like any wait.
    void wait_for_frame(double t) override { wait_until(t); }

    void wait_until(double t) override {
        // A stop signal ends the run here, where time would move: what the
        // run wrote is kept by finish().
        if (int s = stop_signal()) stopped(s);
        bool over = t > deadline_;
        double target = over ? deadline_ : t;
        while (next_ < script_.events.size() && script_.events[next_].time <= target) {
            double at = script_.events[next_].time;
            now_ = std::max(now_, at);
            // Every event of one time is released together, in written order;
            // a stop signal ends a long run of them between two.
            while (next_ < script_.events.size() && script_.events[next_].time == at) {
                if (int s = stop_signal()) stopped(s);
                apply(script_.events[next_++]);
            }
            if (!input_.empty()) return;
        }
        now_ = std::max(now_, target);
        if (sound_) {
            sound_->check_room(now_);
            check_sound();
        }
        if (over) {
            write("timeout");
            std::fprintf(stderr, "scripted run: the program did not end within %.0f s after the last event\n",
                         quiet_limit);
            throw RunStopped{status_time_limit};
        }
    }

    bool next_input(InputEvent& event) override {
        // The events due by now are taken at this look, though no wait
        // came before it (the run's first look, at time 0).
        if (input_.empty()) release_due();
        if (input_.empty()) return false;
        Queued& q = input_.front();
        if (q.typing) {
            // A typed text gives one key at a time, so its cost stays that of its line.
            event = InputEvent::key_text(std::string(1, q.typing->text[q.typed++]));
            if (q.typed == q.typing->text.size()) input_.pop_front();
            return true;
        }
        event = std::move(q.event);
        input_.pop_front();
        return true;
    }

    // The services keep the frame shown: a snap reads it there, the video
    // takes it at its time.
    void show(const Frame& frame) override {
        shown_ = frame;
        if (video_) {
            video_->show(frame, now_);
            check_video();
        }
    }

    void sound(const Tone& tone) override {
        lines_.tone(tone);
        if (sound_) {
            sound_->sound(tone, now_);
            check_sound();
        }
        if (video_) {
            video_->sound(tone, now_);
            check_video();
        }
    }

    void silence() override {
        lines_.silence(now_);
        if (sound_) {
            sound_->silence(now_);
            check_sound();
        }
        if (video_) {
            video_->silence(now_);
            check_video();
        }
    }

    void beep() override {
        write("beep");
        if (sound_) {
            sound_->beep(now_);
            check_sound();
        }
        if (video_) {
            video_->beep(now_);
            check_video();
        }
    }
    bool has_mouse() override { return script_.mouse; }
    int video_memory_kib() override { return script_.video_memory_kib; }
    DosTime clock_origin() override { return script_.origin; }
    DosTime read_clock() override { return clock_at(script_.origin, now_); }
    double clock_moves_at() override { return next_tick_after(now_); }
    void trace(const std::string& line) override { write(line); }
    // Lines are built with no trace file too: the sound file's tones and
    // the trace come from the same lines.
    bool tracing() const override { return true; }

    void finish(int) override {
        lines_.flush(now_);
        bool sound_written = !sound_ || sound_->finish(now_);
        bool video_written = !video_ || video_->finish(now_);
        if (trace_.good() && !trace_.close()) trace_failed();
        if (!sound_written || !video_written) {
            if (int s = stop_signal()) stopped(s);
            if (!sound_written) cut_short("sound", sound_->path(), sound_->error(), sound_->cut(), sound_->kept_seconds());
            if (!video_written) cut_short("video", video_->path(), video_->error(), video_->cut(), video_->kept_seconds());
            throw RunStopped{status_trace_failed};
        }
    }

private:
    // An input waiting to be taken: an event, or the rest of a typed text.
    struct Queued {
        InputEvent event;
        const ScriptEvent* typing = nullptr;
        std::size_t typed = 0;
    };

    // The script's events at or before now that no wait has released.
    void release_due() {
        while (input_.empty() && next_ < script_.events.size() && script_.events[next_].time <= now_) {
            double at = script_.events[next_].time;
            while (next_ < script_.events.size() && script_.events[next_].time == at) {
                if (int s = stop_signal()) stopped(s);
                apply(script_.events[next_++]);
            }
        }
    }

    void apply(const ScriptEvent& e) {
        switch (e.kind) {
        case ScriptEvent::Kind::key: input_.push_back({InputEvent::key_text(e.text)}); break;
        case ScriptEvent::Kind::type: input_.push_back({InputEvent{}, &e}); break;
        case ScriptEvent::Kind::move: input_.push_back({InputEvent::moved(e.x, e.y)}); break;
        case ScriptEvent::Kind::press:
        case ScriptEvent::Kind::release:
            buttons_ = e.kind == ScriptEvent::Kind::press ? buttons_ | e.button : buttons_ & ~e.button;
            input_.push_back({InputEvent::buttons_held(buttons_)});
            break;
        case ScriptEvent::Kind::snap: snap(e); break;
        case ScriptEvent::Kind::stop:
            write("stop");
            throw RunStopped{status_ended};
        }
    }

    void snap(const ScriptEvent& e) {
        Frame f = shown_;
        std::vector<std::uint8_t> blank;
        if (f.pixels.empty()) {
            // Nothing shown yet: the text screen, blank.
            blank.assign(640 * 400, 0);
            f.width = 640;
            f.height = 400;
            f.text_mode = true;
            f.pixels = blank;
        }
        OutputFile file = replace_in_folder(e.text);
#ifdef SESTICA_HAVE_PICTURES
        write_png(file, f);
#else
        file.fail("this build writes no pictures");
#endif
        if (!file.close()) {
            if (int s = stop_signal()) stopped(s);
            std::fprintf(stderr, "scripted run: cannot write the picture %s: %s (script line %d)\n",
                         trace_quoted(e.text).c_str(), file.error().c_str(), e.line);
            throw RunStopped{status_snap_failed};
        }
    }

    void write(const std::string& text) { lines_.line(now_, text); }

    void line(const std::string& text) {
        if (trace_.good() && !trace_.write(text)) trace_failed();
    }

    // Ends the run as soon as the sound file could not be written (no room,
    // the file size limit, a WAV file's 4 GiB): finish() says so.
    void check_sound() {
        if (sound_->good()) return;
        if (int s = stop_signal()) stopped(s);
        throw RunStopped{status_trace_failed};
    }

    // The same for the video file.
    void check_video() {
        if (video_->good()) return;
        if (int s = stop_signal()) stopped(s);
        throw RunStopped{status_trace_failed};
    }

    // Says that the `what` file at `path` could not be written, and what of
    // it was kept.
    static void cut_short(const char* what, const std::string& path, const std::string& error, bool cut,
                          double kept_seconds) {
        std::string kept;
        if (cut) {
            char seconds[64];
            std::snprintf(seconds, sizeof seconds, "; its first %.3f s are kept", kept_seconds);
            kept = seconds;
        }
        std::fprintf(stderr, "scripted run: cannot write the %s %s: %s%s\n", what, trace_quoted(path).c_str(),
                     error.c_str(), kept.c_str());
    }

    // Ends the run for the stop signal `s`, said once: what it wrote is
    // kept by finish().
    [[noreturn]] void stopped(int s) {
        if (!said_stop_) std::fprintf(stderr, "scripted run: ended by %s\n", stop_signal_name(s));
        said_stop_ = true;
        throw RunStopped{status_of_signal(s)};
    }

    // Ends the run when the trace could not be written: it would be cut
    // short. A write that a stop signal ended is the signal's end.
    [[noreturn]] void trace_failed() {
        if (int s = stop_signal()) stopped(s);
        std::fprintf(stderr, "scripted run: cannot write the trace %s: %s\n", trace_quoted(trace_.path()).c_str(),
                     trace_.error().c_str());
        throw RunStopped{status_trace_failed};
    }

    Script script_;
    OutputFile trace_;
    double now_ = 0;
    double deadline_ = quiet_limit;
    std::size_t next_ = 0;
    std::deque<Queued> input_;
    TraceLines lines_;
    int buttons_ = 0;
    bool said_stop_ = false;
    Frame shown_;
    std::unique_ptr<SoundRender> sound_;
    std::unique_ptr<VideoRender> video_;
};

}  // namespace

std::unique_ptr<Backend> make_script_backend(Script script, const std::string& trace_path,
                                             const std::string& wav_path, const std::string& video_path) {
    return std::make_unique<ScriptBackend>(std::move(script), trace_path, wav_path, video_path);
}

}  // namespace svc
