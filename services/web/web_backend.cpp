// The web page's backend: frames to the canvas with id "screen" and their
// place on the page's stage, keys and the pointer from the page's events
// (translated by web/page.h), the speaker through WebAudio, time from the
// page's clock; and the page's captures. The page's scripts (page.js,
// controls.js, capture.js: window.sestica) hold the devices; this file
// reaches them through the few functions below, and they reach it through
// the exported sestica_* functions at the end.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <vector>

#include "web/web_backend.h"
#include "files/wav_stream.h"
#include "kit/capture.h"
#include "kit/colour.h"
#include "kit/frame_ahead.h"
#include "kit/scaler.h"
#include "kit/settings.h"
#include "kit/speaker.h"
#include "kit/tone_placement.h"
#include "kit/trace_line.h"
#include "kit/voice_feed.h"
#include "web/page.h"

namespace svc {

namespace {

// Bytes the page hands over (sestica.handover, a Uint8Array): its length, then a copy.
EM_JS(int, web_handover_length, (), { return sestica.handover.length; });
EM_JS(void, web_handover_copy, (char* out), { HEAPU8.set(sestica.handover, out); });
// The number of parameters of the page's address.
EM_JS(int, web_parameter_count, (), { return [...new URLSearchParams(location.search)].length; });
// Hands over parameter `i`'s name (`which` 0) or value (1) in UTF-8.
EM_JS(void, web_hand_parameter, (int i, int which), {
  sestica.handover = new TextEncoder().encode([...new URLSearchParams(location.search)][i][which]);
});
// Hands over the bytes of the script `name` names (a file of the site, or
// with no name the one chosen on the page): 1, or 0 with the reason.
EM_ASYNC_JS(int, web_fetch_script, (const char* name_utf8), {
  const name = UTF8ToString(name_utf8);
  try {
    sestica.handover = await sestica.captures.scriptBytes(name);
    return 1;
  } catch (error) {
    sestica.handover = new TextEncoder().encode(String(error && error.message ? error.message : error));
    return 0;
  }
});
// ?trace: keep the last `lines` lines in window.sestica.trace.
EM_JS(void, web_trace_window, (int lines), { sestica.traceWindow = lines; });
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
// which the rectangle cx, cy, cw, ch changed (the page takes only that
// part); or the text screen.
EM_JS(void, web_present, (const std::uint8_t* rgba, int w, int h, int text_mode, int cx, int cy, int cw, int ch), {
  sestica.present(text_mode ? null : HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, {x: cx, y: cy, w: cw, h: ch});
});
// The speaker level chosen in the page's address, for its volume control.
EM_JS(void, web_set_volume, (int volume), { sestica.setVolume(volume); });
// The audio context's rate once the browser lets it sound, else 0.
EM_JS(int, web_audio_rate, (), { return sestica.audioRate(); });
// The audio context's clock, in seconds.
EM_JS(double, web_audio_time, (), { return sestica.audioTime(); });
// `count` samples from audio sample `start` on, in place of all the page
// was given from there on.
EM_JS(void, web_play, (const float* samples, int count, double start), {
  sestica.play(HEAPF32.slice(samples >> 2, (samples >> 2) + count), start);
});
// One line of the run's trace, to the console and window.sestica.trace.
EM_JS(void, web_trace, (const char* line), { sestica.traceLine(UTF8ToString(line)); });
// The program has ended.
EM_JS(void, web_finish, (int status, int illegal), { sestica.finish(status, !!illegal); });
// A capture: w x h RGBA pixels to save as a PNG picture; `raw` the 1:1 one.
EM_JS(void, web_save_picture, (const std::uint8_t* rgba, int w, int h, int raw), {
  sestica.captures.picture(HEAPU8.slice(rgba, rgba + w * h * 4), w, h, !!raw);
});
// The sound recording: begun; some of its WAV sample bytes; ended with the
// WAV header for all of them.
EM_JS(void, web_sound_begun, (), { sestica.captures.soundBegun(); });
EM_JS(void, web_sound_bytes, (const char* bytes, int size), {
  sestica.captures.soundBytes(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, web_sound_ended, (const char* header, int size), {
  sestica.captures.soundEnded(HEAPU8.slice(header, header + size));
});
// A piece of the recorded session's script.
EM_JS(void, web_session_text, (const char* text, int size), {
  sestica.captures.sessionText(HEAPU8.slice(text, text + size));
});

// What the page has handed over, as bytes.
std::string take_handover() {
    std::string bytes(std::size_t(web_handover_length()), '\0');
    if (!bytes.empty()) web_handover_copy(bytes.data());
    return bytes;
}

// A tone placed earlier than this much ahead of the audio clock is late.
constexpr double audio_lead = 0.01;
// The sound recording hands its samples over about twice a second.
constexpr double sound_handover_seconds = 0.5;

class WebBackend;
WebBackend* the_page = nullptr;

class WebBackend final : public Backend {
public:
    // The speaker's samples are made at the default level, as a recording
    // keeps them; the page scales what is heard by its volume and switch.
    explicit WebBackend(const PageSettings& settings)
        : tracing_(settings.tracing), video_memory_kib_(settings.video_memory_kib),
          level_(level_for_volume(default_volume)), start_ms_(emscripten_get_now()),
          origin_(dos_clock_at(local_time_now())) {
        if (tracing_) web_trace_window(settings.trace_window);
        web_set_volume(settings.volume);
        read_stage();
        the_page = this;
    }
    ~WebBackend() override {
        if (the_page == this) the_page = nullptr;
    }

    // The page's time, or the start of the slot a frame was shown ahead of.
    double now() override { return ahead_.now(page_time()); }

    // A wait ends when input comes or at its time, by the desktop's rules:
    // a short one (a mouse driver request's) is one look at what arrived; a
    // longer one sleeps. What arrived reaches the page only in a turn of the
    // browser's event loop, so a look gives the browser its turn, at most
    // once a millisecond, as the desktop asks its window system while a
    // program polls.
    void wait_until(double t) override {
        for (bool last = false;;) {
            take_raw_input();
            if (recording_sound_ || sound_wanted_) audio_ready();
            double left = t - now();
            if (last || !inputs_.empty() || left <= 0) return;
            last = left < short_wait;
            if (last && now() - turned_ < look_interval) return;
            web_sleep(left * 1000.0);
            turned_ = now();
        }
    }

    void wait_for_frame(double t) override {
        if (!ahead_.goes_now(page_time(), t)) wait_until(t);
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
        ahead_.shown(page_time());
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
        // Outside the changed part the colours of the last picture stand.
        rgba_.resize(n);
        for (int y = changed.y; y < changed.y + changed.h; ++y) {
            std::size_t row = std::size_t(y) * std::size_t(width_);
            for (std::size_t i = row + std::size_t(changed.x), end = i + std::size_t(changed.w); i < end; ++i)
                rgba_[i] = lut[pixels_[i] & 15];
        }
        web_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()), width_, height_, 0, changed.x, changed.y,
                    changed.w, changed.h);
    }

    void sound(const Tone& tone) override {
        if (tracing_) trace_at(tone.start, tone_line(tone));
        if (!audio_ready()) return;  // no sound yet: the tone passes unheard, on time
        SampleSpan span = placement_->place(tone, voice_->position());
        if (tone.hz > 0 && span.end > span.start) post(voice_->play(span, wave(tone.hz)));
    }

    void silence() override {
        if (audio_ready()) post(voice_->silence());
        if (placement_) placement_->break_chain();
    }

    void beep() override {
        if (tracing_) trace_at(now(), "beep");
        if (!audio_ready()) return;
        post(voice_->beep(placement_->beep(voice_->position()), wave(beep_hz)));
    }

    bool has_mouse() override { return true; }
    int video_memory_kib() override { return video_memory_kib_; }
    DosTime clock_origin() override { return origin_; }
    // The browser's local time on every reading, as the desktop's.
    DosTime read_clock() override { return dos_clock_at(local_time_now()); }
    double clock_moves_at() override { return now() + dos_clock_moves_in(local_seconds_now()); }

    void trace(const std::string& line) override {
        if (line.starts_with("error \"Illegal function call\"")) illegal_ = true;
        if (tracing_) trace_at(now(), line);
    }
    bool tracing() const override { return tracing_; }

    void finish(int status) override {
        if (recording_sound_ || sound_wanted_) toggle_sound_recording();
        silence();
        web_finish(status, illegal_);
    }

    // Ctrl+F5 and the page's buttons: the picture shown, at 4:3 in the
    // capture size or (raw) one to one. False while the text screen shows.
    bool save_picture(bool raw) {
        if (shown_text_ || pixels_.empty()) return false;
        Frame f;
        f.width = width_;
        f.height = height_;
        f.colours = colours_;
        f.pixels = pixels_;
        RgbPicture p = raw ? raw_picture(f) : capture_picture(f);
        if (p.rgb.empty()) return false;
        std::vector<std::uint8_t> rgba(std::size_t(p.width) * std::size_t(p.height) * 4);
        for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
            rgba[i * 4] = p.rgb[i * 3];
            rgba[i * 4 + 1] = p.rgb[i * 3 + 1];
            rgba[i * 4 + 2] = p.rgb[i * 3 + 2];
            rgba[i * 4 + 3] = 255;
        }
        web_save_picture(rgba.data(), p.width, p.height, raw);
        return true;
    }

    // Ctrl+F6 and the page's button: starts recording the speaker, or ends
    // the recording and hands it over whole. Whether it now records.
    bool toggle_sound_recording() {
        if (recording_sound_ || sound_wanted_) {
            if (recording_sound_ && audio_ready()) keep_sound();
            end_sound_recording();
            return false;
        }
        sound_wanted_ = true;
        web_sound_begun();
        audio_ready();
        return true;
    }

private:
    // Seconds since the run began, on the page's own clock.
    double page_time() const { return (emscripten_get_now() - start_ms_) / 1000.0; }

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
    // placement of tones at each look, and every sample before the first a
    // change may still reach is final. Until it sounds, and whenever its
    // rate changes, the tones start chains of their own on a new voice.
    bool audio_ready() {
        int rate = web_audio_rate();
        if (rate != rate_) {
            if (recording_sound_) {
                std::fprintf(stderr, "the sound recording ends: the page's sound stopped\n");
                end_sound_recording();
            }
            rate_ = rate;
            placement_ = rate ? std::make_unique<TonePlacement>(rate) : nullptr;
            voice_ = rate ? std::make_unique<VoiceFeed>(rate, level_) : nullptr;
            waves_ = rate ? std::make_unique<WaveCache>(rate) : nullptr;
        }
        if (!placement_) return false;
        placement_->anchor(std::llround(web_audio_time() * rate_), now());
        std::int64_t floor = std::int64_t(std::ceil((web_audio_time() + audio_lead) * rate_));
        if (sound_wanted_) {
            voice_->advance(floor);
            sound_wanted_ = false;
            recording_sound_ = true;
            recorded_ = 0;
            recording_rate_ = rate_;
        }
        if (recording_sound_) {
            voice_->advance(floor, &kept_);
            if (double(kept_.size()) >= sound_handover_seconds * rate_) keep_sound();
        } else {
            voice_->advance(floor);
        }
        return true;
    }

    std::shared_ptr<const SquareTable> wave(int hz) { return waves_->wave(hz); }

    void post(const VoiceFeed::Segment& s) {
        web_play(s.samples.data(), int(s.samples.size()), double(s.start));
    }

    // The recording's final samples so far, as WAV sample bytes to the page;
    // past the largest WAV file they are left out.
    void keep_sound() {
        std::size_t n = std::size_t(std::min<std::uint64_t>(kept_.size(), wav_most_samples - recorded_));
        std::string bytes;
        bytes.reserve(n * 2);
        append_wav_samples(bytes, kept_.data(), n);
        recorded_ += n;
        kept_.clear();
        if (!bytes.empty()) web_sound_bytes(bytes.data(), int(bytes.size()));
    }

    void end_sound_recording() {
        if (recording_sound_) keep_sound();
        std::string header = wav_header(recording_rate_ ? recording_rate_ : 48000, recorded_);
        recording_sound_ = sound_wanted_ = false;
        kept_.clear();
        recorded_ = 0;
        web_sound_ended(header.data(), int(header.size()));
    }

    void trace_at(double t, const std::string& line) {
        web_trace(timed_line(t, line).c_str());
    }

    bool tracing_;
    int video_memory_kib_;
    float level_;
    double start_ms_;
    FrameAhead ahead_;
    DosTime origin_;
    bool illegal_ = false;
    std::deque<InputEvent> inputs_;
    double turned_ = -1;  // when the browser last had its turn
    web::PageView view_;
    web::PageInput input_{view_};
    bool unplaced_ = true;  // the page has not been told the picture's place yet

    // The last picture shown.
    bool shown_text_ = true;
    int width_ = 0, height_ = 0;
    std::array<Rgb, 16> colours_{};
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint32_t> rgba_;

    // The speaker: one voice, its tones placed on the audio context's sample clock.
    int rate_ = 0;
    std::unique_ptr<TonePlacement> placement_;
    std::unique_ptr<VoiceFeed> voice_;
    std::unique_ptr<WaveCache> waves_;

    // The sound recording: asked for (it begins once the page sounds), or
    // going, with the final samples not yet handed over.
    bool sound_wanted_ = false, recording_sound_ = false;
    int recording_rate_ = 0;
    std::uint64_t recorded_ = 0;
    std::vector<float> kept_;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> page_parameters() {
    std::vector<std::pair<std::string, std::string>> parameters;
    for (int i = 0, n = web_parameter_count(); i < n; ++i) {
        web_hand_parameter(i, 0);
        std::string name = take_handover();
        web_hand_parameter(i, 1);
        parameters.emplace_back(std::move(name), take_handover());
    }
    return parameters;
}

std::unique_ptr<Backend> make_web_backend(const PageSettings& settings) {
    return std::make_unique<WebBackend>(settings);
}

std::string page_script(const std::string& name) {
    bool fetched = web_fetch_script(name.c_str()) != 0;
    std::string bytes = take_handover();
    if (!fetched) throw std::runtime_error(bytes);
    return bytes;
}

void page_session_text(std::string_view text) {
    if (!text.empty()) web_session_text(text.data(), int(text.size()));
}

void page_refused(int status) { web_finish(status, 0); }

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
