// The web page's backend: frames to the canvas with id "screen" and their
// place on the page's stage, keys and the pointer from the page's events
// (translated by web/page.h), the speaker through WebAudio, time from the
// page's clock. The page's script (page.js, window.sestica) holds the
// devices; this file reaches it through the few functions below.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "web/web_backend.h"
#include "kit/colour.h"
#include "kit/scaler.h"
#include "web/page.h"
#include "kit/settings.h"
#include "kit/speaker.h"
#include "kit/tone_placement.h"
#include "kit/trace_line.h"

namespace svc {

namespace {

// Whether the page was opened with ?trace.
EM_JS(int, web_tracing, (), { return sestica.tracing ? 1 : 0; });
// A whole number given in the page's address (?NAME=VALUE), or `fallback`.
EM_JS(int, web_setting, (const char* name, int fallback), { return sestica.setting(UTF8ToString(name), fallback); });
// The UTF-8 length of a parameter of the page's address as given, -1 when absent.
EM_JS(int, web_setting_length, (const char* name), {
    const v = sestica.settingText(UTF8ToString(name));
    return v === null ? -1 : lengthBytesUTF8(v);
});
// Copies that parameter's text, NUL-terminated, into `out` of `size` bytes.
EM_JS(void, web_setting_copy, (const char* name, char* out, int size), {
    stringToUTF8(sestica.settingText(UTF8ToString(name)), out, size);
});
// Raw events the page has queued.
EM_JS(int, web_input_waiting, (), { return sestica.inputs.length; });
// Takes the oldest raw event: its kind (0 none, 1 key, 2 motion, 3 buttons,
// 4 settle, 5 focus); fields get its time (ms of the page's clock), the
// pointer's place on the stage and the screen, the buttons, the key's
// modifiers, whether a finger pressed and whether the focus came; code and
// key the key's names.
EM_JS(int, web_take_input, (double* fields, char* code, char* key, int size), {
  const e = sestica.inputs.shift();
  if (!e) return 0;
  const f = fields >> 3;
  HEAPF64[f] = e.t;
  HEAPF64[f + 1] = e.x || 0;
  HEAPF64[f + 2] = e.y || 0;
  HEAPF64[f + 3] = e.screenX | 0;
  HEAPF64[f + 4] = e.screenY | 0;
  HEAPF64[f + 5] = e.buttons | 0;
  HEAPF64[f + 6] = e.mods | 0;
  HEAPF64[f + 7] = e.touch ? 1 : 0;
  HEAPF64[f + 8] = e.gained ? 1 : 0;
  stringToUTF8(e.code || "", code, size);
  stringToUTF8(e.key || "", key, size);
  return e.kind;
});
// The stage's size in device pixels, into size[0] and size[1].
EM_JS(void, web_stage_size, (int* size), {
  const [w, h] = sestica.stageSize();
  HEAP32[size >> 2] = w;
  HEAP32[(size >> 2) + 1] = h;
});
// Where the picture goes on the stage (device pixels) and how: whole
// multiples drawn directly, or enlarged to prescale_w x prescale_h first.
EM_JS(void, web_place, (int stage_w, int stage_h, int x, int y, int w, int h, int direct, int prescale_w,
                        int prescale_h), {
  sestica.place({stageW: stage_w, stageH: stage_h, x: x, y: y, w: w, h: h, direct: !!direct,
                 prescaleW: prescale_w, prescaleH: prescale_h});
});
// Gives the browser its turn for up to `ms` milliseconds, less when input arrives.
EM_ASYNC_JS(void, web_sleep, (double ms), { await sestica.sleep(ms); });
// A finished picture of w x h RGBA pixels, drawn at the next refresh, of
// which the rectangle cx, cy, cw, ch changed; or the text screen.
EM_JS(void, web_present, (const std::uint8_t* rgba, int w, int h, int text_mode, int cx, int cy, int cw, int ch), {
  sestica.present(text_mode ? null : HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, {x: cx, y: cy, w: cw, h: ch});
});
// The speaker level chosen in the page's address, for its volume control.
EM_JS(void, web_set_volume, (int volume), { sestica.setVolume(volume); });
// The volume control's level now, 0..100.
EM_JS(int, web_volume, (), { return sestica.volume; });
// The audio context's rate once the browser lets it sound, else 0.
EM_JS(int, web_audio_rate, (), { return sestica.audioRate(); });
// The audio context's clock, in seconds.
EM_JS(double, web_audio_time, (), { return sestica.audioTime(); });
// Sounds `count` samples from audio time `at`.
EM_JS(void, web_play, (const float* samples, int count, double at), {
  sestica.play(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), at);
});
// Ends what sounds within a ramp, drops what waits to sound.
EM_JS(void, web_silence, (), { sestica.silence(); });
// One line of the run's trace, to the console and window.sestica.trace.
EM_JS(void, web_trace, (const char* line), { sestica.traceLine(UTF8ToString(line)); });
// The program has ended.
EM_JS(void, web_finish, (int status, int illegal), { sestica.finish(status, !!illegal); });

// A tone placed earlier than this much ahead of the audio clock is late.
constexpr double audio_lead = 0.01;

class WebBackend final : public Backend {
public:
    WebBackend() : tracing_(web_tracing() != 0), start_ms_(emscripten_get_now()), origin_(dos_clock_at(local_time_now())) {
        web_set_volume(volume_setting());
        read_stage();
    }

    double now() override { return (emscripten_get_now() - start_ms_) / 1000.0; }

    void wait_until(double t) override {
        for (;;) {
            take_raw_input();
            double left = t - now();
            if (!inputs_.empty() || left <= 0) return;
            web_sleep(left * 1000.0);
        }
    }

    // Input is taken as soon as it has arrived. A tap's press and release
    // often arrive together; the mouse driver shows such a tap to the
    // program's next requests.
    bool next_input(InputEvent& event) override {
        take_raw_input();
        if (inputs_.empty()) return false;
        event = std::move(inputs_.front());
        inputs_.pop_front();
        return true;
    }

    void show(const Frame& frame) override {
        std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
        if (frame.text_mode) {
            if (!shown_text_) web_present(nullptr, 0, 0, 1, 0, 0, 0, 0);
            shown_text_ = true;
            input_.text_screen(true, now());
            return;
        }
        // Only the part that changed is drawn again on the stage.
        Rect changed{0, 0, frame.width, frame.height};
        bool comparable = !shown_text_ && frame.width == width_ && frame.height == height_ &&
                          frame.colours == colours_ && pixels_.size() == n;
        if (comparable) {
            changed = changed_area(pixels_, frame.pixels.first(n), width_, height_);
            if (changed.w <= 0) return;
        }
        shown_text_ = false;
        input_.text_screen(false, now());
        if (view_.frame(frame.width, frame.height) || unplaced_) place();
        width_ = frame.width;
        height_ = frame.height;
        colours_ = frame.colours;
        pixels_.assign(frame.pixels.begin(), frame.pixels.begin() + std::ptrdiff_t(n));
        auto rgb = colours8(frame);
        std::array<std::uint32_t, 16> lut;
        for (std::size_t c = 0; c < 16; ++c)  // RGBA in memory order
            lut[c] = 0xFF000000u | std::uint32_t(rgb[c][2]) << 16 | std::uint32_t(rgb[c][1]) << 8 | rgb[c][0];
        rgba_.resize(n);
        for (std::size_t i = 0; i < n; ++i) rgba_[i] = lut[pixels_[i] & 15];
        web_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()), width_, height_, 0, changed.x, changed.y,
                    changed.w, changed.h);
    }

    void sound(const Tone& tone) override {
        if (tracing_) trace_at(tone.start, tone_line(tone));
        if (!audio_ready()) return;  // no sound yet: the tone passes unheard, on time
        SampleSpan span = placement_->place(tone, earliest_sample());
        if (tone.hz > 0) play(span.start, span.end - span.start, tone.hz);
    }

    void silence() override {
        web_silence();
        if (placement_) placement_->break_chain();
    }

    void beep() override {
        if (tracing_) trace_at(now(), "beep");
        if (!audio_ready()) return;
        SampleSpan span = placement_->beep(earliest_sample());
        play(span.start, span.end - span.start, beep_hz);
    }

    bool has_mouse() override { return true; }
    int video_memory_kib() override { return web_setting("video-memory", 256); }
    ClockOrigin clock_origin() override { return origin_; }
    // The browser's local time on every reading, as the desktop's.
    ClockOrigin read_clock() override { return dos_clock_at(local_time_now()); }

    void trace(const std::string& line) override {
        if (line.starts_with("error \"Illegal function call\"")) illegal_ = true;
        if (tracing_) trace_at(now(), line);
    }

    void finish(int status) override {
        web_silence();
        web_finish(status, illegal_);
    }

private:
    // ?volume=: the desktop's SESTICA_VOLUME, read by the same rule; a text
    // not understood is named on the console with the default used.
    static int volume_setting() {
        int length = web_setting_length("volume");
        if (length < 0) return read_volume("volume", nullptr).value;
        std::vector<char> text(std::size_t(length) + 1);
        web_setting_copy("volume", text.data(), length + 1);
        SettingRead<int> read = read_volume("volume", text.data());
        if (!read.complaint.empty()) std::fprintf(stderr, "%s\n", read.complaint.c_str());
        return read.value;
    }

    // Translates what the page has queued into the services' input. A
    // settling may follow a change of the stage: the picture is placed anew.
    void take_raw_input() {
        if (!web_input_waiting()) return;
        double fields[9];
        char code[64], key[64];
        while (int kind = web_take_input(fields, code, key, int(sizeof code))) {
            web::PageEvent e;
            e.time = (fields[0] - start_ms_) / 1000.0;
            e.x = fields[1];
            e.y = fields[2];
            e.screen_x = int(fields[3]);
            e.screen_y = int(fields[4]);
            e.buttons = int(fields[5]);
            int mods = int(fields[6]);
            e.touch = fields[7] != 0;
            e.gained = fields[8] != 0;
            switch (kind) {
            case 1:
                e.kind = web::PageEvent::Kind::key;
                e.key = {code, key, bool(mods & 1), bool(mods & 2), bool(mods & 4), bool(mods & 8)};
                break;
            case 2: e.kind = web::PageEvent::Kind::motion; break;
            case 3: e.kind = web::PageEvent::Kind::buttons; break;
            case 4: e.kind = web::PageEvent::Kind::settle; break;
            case 5: e.kind = web::PageEvent::Kind::focus; break;
            default: continue;
            }
            input_.take(e, inputs_);
            if (e.kind == web::PageEvent::Kind::settle && read_stage()) {
                // The text screen shows no picture: it is placed when one comes.
                if (shown_text_)
                    unplaced_ = true;
                else
                    place();
            }
        }
    }

    // The stage's size now; true when the picture's placement changed.
    bool read_stage() {
        int size[2];
        web_stage_size(size);
        return view_.stage(size[0], size[1]);
    }

    void place() {
        const Rect& r = view_.picture();
        const Scaling& s = view_.scaling();
        web_place(view_.stage_width(), view_.stage_height(), r.x, r.y, r.w, r.h, s.direct, s.prescale_w,
                  s.prescale_h);
        unplaced_ = false;
    }

    // Whether the browser lets the page sound; the audio clock anchors the
    // placement of tones at each look. Until it sounds, and whenever its
    // rate changes, the tones start chains of their own.
    bool audio_ready() {
        int rate = web_audio_rate();
        if (rate != rate_) {
            rate_ = rate;
            placement_ = rate ? std::make_unique<TonePlacement>(rate) : nullptr;
            waves_ = rate ? std::make_unique<WaveCache>(rate) : nullptr;
        }
        if (!placement_) return false;
        placement_->anchor(std::llround(web_audio_time() * rate_), now());
        return true;
    }

    // The first sample a tone may still take: a little ahead of the audio clock.
    std::int64_t earliest_sample() const { return std::int64_t(std::ceil((web_audio_time() + audio_lead) * rate_)); }

    // `length` samples of a square wave of `hz` from audio sample `start`,
    // made by the speaker's own synthesis.
    void play(std::int64_t start, std::int64_t length, int hz) {
        if (length <= 0) return;
        Speaker voice(rate_, level_for_volume(web_volume()));
        voice.play(0, length, waves_->wave(hz));
        samples_.resize(std::size_t(length));
        voice.render(samples_.data(), int(length));
        web_play(samples_.data(), int(length), double(start) / rate_);
    }

    void trace_at(double t, const std::string& line) {
        web_trace(timed_line(t, line).c_str());
    }

    bool tracing_;
    double start_ms_;
    ClockOrigin origin_;
    bool illegal_ = false;
    std::deque<InputEvent> inputs_;
    web::PageView view_;
    web::PageInput input_{view_};
    bool unplaced_ = true;  // the page has not been told the picture's place yet

    // The last picture shown.
    bool shown_text_ = true;
    int width_ = 0, height_ = 0;
    std::array<Rgb, 16> colours_{};
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint32_t> rgba_;

    // The speaker: tones placed on the audio context's sample clock.
    int rate_ = 0;
    std::unique_ptr<TonePlacement> placement_;
    std::unique_ptr<WaveCache> waves_;
    std::vector<float> samples_;
};

}  // namespace

std::unique_ptr<Backend> make_web_backend() { return std::make_unique<WebBackend>(); }

}  // namespace svc
