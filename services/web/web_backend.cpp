// The web page's backend: frames to the canvas with id "screen", keys and
// the pointer from the page's events, the speaker through WebAudio, time
// from the page's clock. The page's script (page.js, window.sestica) holds
// the devices; this file reaches it through the few functions below.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <vector>

#include "web/web_backend.h"
#include "kit/colour.h"
#include "web/dom_keys.h"
#include "kit/settings.h"
#include "kit/speaker.h"
#include "kit/tone_placement.h"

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
// Takes the oldest raw event: its kind (0 none, 1 key, 2 move, 3 buttons);
// fields get x, y, buttons and the key's modifiers, code and key its names.
EM_JS(int, web_take_input, (int* fields, char* code, char* key, int size), {
  const e = sestica.inputs.shift();
  if (!e) return 0;
  HEAP32[fields >> 2] = e.x | 0;
  HEAP32[(fields >> 2) + 1] = e.y | 0;
  HEAP32[(fields >> 2) + 2] = e.buttons | 0;
  HEAP32[(fields >> 2) + 3] = e.mods | 0;
  stringToUTF8(e.code || "", code, size);
  stringToUTF8(e.key || "", key, size);
  return e.kind;
});
// Gives the browser its turn for up to `ms` milliseconds, less when input arrives.
EM_ASYNC_JS(void, web_sleep, (double ms), { await sestica.sleep(ms); });
// A finished picture of w x h RGBA pixels, drawn at the next refresh; or the text screen.
EM_JS(void, web_present, (const std::uint8_t* rgba, int w, int h, int text_mode), {
  sestica.present(text_mode ? null : HEAPU8.subarray(rgba, rgba + w * h * 4), w, h);
});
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

constexpr double infinity = std::numeric_limits<double>::infinity();

// A tone placed earlier than this much ahead of the audio clock is late.
constexpr double audio_lead = 0.01;
// The BIOS's short beep: about a tenth of a second near 900 Hz.
constexpr int beep_hz = 896;

class WebBackend final : public Backend {
public:
    WebBackend() : tracing_(web_tracing() != 0), start_ms_(emscripten_get_now()), origin_(dos_clock_at(local_time_now())) {
        level_ = level_for_volume(volume_setting());
    }

    double now() override { return (emscripten_get_now() - start_ms_) / 1000.0; }

    void wait_until(double t) override {
        for (;;) {
            take_raw_input();
            double ready = input_ready_at();
            double until = std::min(t, ready);
            double left = until - now();
            if (left <= 0) return;
            web_sleep(left * 1000.0);
        }
    }

    void wait_for_frame(double t) override { wait_until(t); }

    bool next_input(InputEvent& event) override {
        take_raw_input();
        if (input_ready_at() > now()) return false;
        event = std::move(inputs_.front());
        inputs_.pop_front();
        return true;
    }

    void show(const Frame& frame) override {
        std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
        if (frame.text_mode) {
            if (!shown_text_) web_present(nullptr, 0, 0, 1);
            shown_text_ = true;
            return;
        }
        bool same = !shown_text_ && frame.width == width_ && frame.height == height_ && frame.colours == colours_ &&
                    pixels_.size() == n && std::equal(pixels_.begin(), pixels_.end(), frame.pixels.begin());
        if (same) return;
        shown_text_ = false;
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
        web_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()), width_, height_, 0);
    }

    void sound(const Tone& tone) override {
        if (tracing_) trace_at(tone.start, tone.hz ? "tone " + std::to_string(tone.hz) + " " + std::to_string(tone.units)
                                                   : "rest " + std::to_string(tone.units));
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

    // When the oldest input may be taken: at once, never while none waits. A
    // tap's press and release often arrive together; the mouse driver shows
    // such a tap to the next requests of a program watching the mouse.
    double input_ready_at() const { return inputs_.empty() ? infinity : 0; }

    // Translates what the page has queued into the services' input.
    void take_raw_input() {
        if (!web_input_waiting()) return;
        int fields[4];
        char code[64], key[64];
        while (int kind = web_take_input(fields, code, key, int(sizeof code))) {
            InputEvent e;
            if (kind == 1) {
                web::DomKeyDown down{code, key, bool(fields[3] & 1), bool(fields[3] & 2), bool(fields[3] & 4),
                                     bool(fields[3] & 8)};
                for (std::string& text : web::key_texts(down)) {
                    e.kind = InputEvent::Kind::key;
                    e.key = std::move(text);
                    inputs_.push_back(e);
                }
            } else if (kind == 2) {
                e.kind = InputEvent::Kind::mouse_move;
                e.x = fields[0];
                e.y = fields[1];
                inputs_.push_back(e);
            } else if (kind == 3) {
                e.kind = InputEvent::Kind::mouse_buttons;
                e.buttons = fields[2];
                inputs_.push_back(e);
            }
        }
    }

    // Whether the browser lets the page sound; the audio clock anchors the
    // placement of tones at each look. Until it sounds, and whenever its
    // rate changes, the tones start chains of their own.
    bool audio_ready() {
        int rate = web_audio_rate();
        if (rate != rate_) {
            rate_ = rate;
            waves_.clear();
            placement_ = rate ? std::make_unique<TonePlacement>(rate) : nullptr;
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
        auto& wave = waves_[hz];
        if (!wave) wave = std::make_shared<const SquareTable>(hz, rate_);
        Speaker voice(rate_, level_);
        voice.play(0, length, wave);
        samples_.resize(std::size_t(length));
        voice.render(samples_.data(), int(length));
        web_play(samples_.data(), int(length), double(start) / rate_);
    }

    void trace_at(double t, const std::string& line) {
        char time[32];
        std::snprintf(time, sizeof time, "%.3f ", t);
        web_trace((time + line).c_str());
    }

    bool tracing_;
    double start_ms_;
    ClockOrigin origin_;
    float level_ = 0;
    bool illegal_ = false;
    std::deque<InputEvent> inputs_;

    // The last picture shown.
    bool shown_text_ = true;
    int width_ = 0, height_ = 0;
    std::array<Rgb, 16> colours_{};
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint32_t> rgba_;

    // The speaker: tones placed on the audio context's sample clock.
    int rate_ = 0;
    std::unique_ptr<TonePlacement> placement_;
    std::map<int, std::shared_ptr<const SquareTable>> waves_;
    std::vector<float> samples_;
};

}  // namespace

std::unique_ptr<Backend> make_web_backend() { return std::make_unique<WebBackend>(); }

}  // namespace svc
