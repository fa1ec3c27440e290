// The desktop backend on SDL2: a window that shows the frames at 4:3, the
// speaker through the sound card, the keyboard as the BIOS gives it and the
// mouse as its driver reports it. SDL stays in this file.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "capture.h"
#include "colour.h"
#include "desktop.h"
#include "keyboard.h"
#include "png_writer.h"
#include "speaker.h"
#include "view.h"
#include "wav_writer.h"

namespace svc {

namespace {

using namespace desktop;

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void on_signal(int number) { pending_signal = number; }

constexpr double focus_click_window = 0.3;           // a press this soon after focus is the focusing click
constexpr double settle_window = 0.25;               // first motion this soon after a window change is no move
constexpr int audio_rate = 48000;
constexpr int audio_buffer = 256;                    // 5.3 ms at 48 kHz

bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// Names a key-down for the BIOS translation.
KeyPress key_press(const SDL_Keysym& k) {
    KeyPress p;
    SDL_Keymod m = SDL_Keymod(k.mod);
    p.shift = m & KMOD_SHIFT;
    p.ctrl = m & KMOD_CTRL;
    // Left Alt is Alt; right Alt is AltGr on the layouts that type with it.
    p.alt = m & KMOD_LALT;
    bool numlock = m & KMOD_NUM;
    SDL_Scancode s = k.scancode;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        p.key = Key::letter;
        p.position = char('a' + (s - SDL_SCANCODE_A));
        p.layout = k.sym >= SDLK_a && k.sym <= SDLK_z ? char(k.sym) : 0;
        return p;
    }
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
        p.key = Key::digit;
        p.position = s == SDL_SCANCODE_0 ? '0' : char('1' + (s - SDL_SCANCODE_1));
        return p;
    }
    switch (s) {
    case SDL_SCANCODE_MINUS: p.key = Key::minus; break;
    case SDL_SCANCODE_EQUALS: p.key = Key::equals; break;
    case SDL_SCANCODE_LEFTBRACKET: p.key = Key::left_bracket; break;
    case SDL_SCANCODE_RIGHTBRACKET: p.key = Key::right_bracket; break;
    case SDL_SCANCODE_BACKSLASH: p.key = Key::backslash; break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: p.key = Key::enter; break;
    case SDL_SCANCODE_ESCAPE: p.key = Key::escape; break;
    case SDL_SCANCODE_BACKSPACE: p.key = Key::backspace; break;
    case SDL_SCANCODE_TAB: p.key = Key::tab; break;
    case SDL_SCANCODE_UP: p.key = Key::up; break;
    case SDL_SCANCODE_DOWN: p.key = Key::down; break;
    case SDL_SCANCODE_LEFT: p.key = Key::left; break;
    case SDL_SCANCODE_RIGHT: p.key = Key::right; break;
    case SDL_SCANCODE_HOME: p.key = Key::home; break;
    case SDL_SCANCODE_END: p.key = Key::end; break;
    case SDL_SCANCODE_PAGEUP: p.key = Key::page_up; break;
    case SDL_SCANCODE_PAGEDOWN: p.key = Key::page_down; break;
    case SDL_SCANCODE_INSERT: p.key = Key::insert; break;
    case SDL_SCANCODE_DELETE: p.key = Key::del; break;
    // The keypad moves the cursor while Num Lock is off; with it on, its
    // digits arrive as typed text.
    case SDL_SCANCODE_KP_8: p.key = numlock ? Key::other : Key::up; break;
    case SDL_SCANCODE_KP_2: p.key = numlock ? Key::other : Key::down; break;
    case SDL_SCANCODE_KP_4: p.key = numlock ? Key::other : Key::left; break;
    case SDL_SCANCODE_KP_6: p.key = numlock ? Key::other : Key::right; break;
    case SDL_SCANCODE_KP_7: p.key = numlock ? Key::other : Key::home; break;
    case SDL_SCANCODE_KP_1: p.key = numlock ? Key::other : Key::end; break;
    case SDL_SCANCODE_KP_9: p.key = numlock ? Key::other : Key::page_up; break;
    case SDL_SCANCODE_KP_3: p.key = numlock ? Key::other : Key::page_down; break;
    case SDL_SCANCODE_KP_0: p.key = numlock ? Key::other : Key::insert; break;
    case SDL_SCANCODE_KP_PERIOD: p.key = numlock ? Key::other : Key::del; break;
    default:
        if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) p.key = Key(int(Key::f1) + (s - SDL_SCANCODE_F1));
        break;
    }
    return p;
}

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(std::string name) : name_(std::move(name)) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        auto set = [](const char* name) {
            const char* v = std::getenv(name);
            return v && *v;
        };
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
            throw std::runtime_error("cannot open a window, no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::string why = SDL_GetError();
            SDL_Quit();
            throw std::runtime_error("cannot open a window, no display found (" + why + ")");
        }
        // Drivers that draw nowhere are taken only when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
                       !std::strcmp(driver, "evdev")) &&
            !(asked && *asked)) {
            SDL_Quit();
            throw std::runtime_error("cannot open a window, no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
        }
        start_ = std::chrono::steady_clock::now();
        take_clock_origin();
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        square_ = env_is("SESTICA_ASPECT", "square");
        fullscreen_ = env_is("SESTICA_FULLSCREEN", "1");
        open_audio();
    }

    ~SdlBackend() override { close_all(); }

    double now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    void wait_until(double t) override {
        while (inputs_.empty()) {
            double left = t - now();
            if (left < 0.0005) {
                // A short wait looks at the window system every time: a
                // mouse driver request must see what arrived just before it.
                pump();
                return;
            }
            // Sleeps on the event queue, in slices of at most 50 ms so that
            // a signal is seen soon. The wait takes what the window system
            // sent; what it left in the queue is drained without asking again.
            int ms = int(std::min(left * 1000 + 0.999, 50.0));
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, std::max(ms, 1))) {
                handle(e);
                while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
            }
            last_pump_ = now();
            take_signal();
        }
    }

    bool next_input(InputEvent& event) override {
        if (inputs_.empty()) pump(false);
        if (inputs_.empty()) return false;
        event = std::move(inputs_.front());
        inputs_.pop_front();
        return true;
    }

    void show(const Frame& frame) override {
        if (frame.text_mode) {
            // The text screen: the desktop shows again, as it did at start.
            if (window_ && visible_) {
                SDL_HideWindow(window_);
                visible_ = false;
            }
            return;
        }
        std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
        bool same = visible_ && frame.width == frame_w_ && frame.height == frame_h_ && frame.colours == colours_ &&
                    pixels_.size() == n && std::equal(pixels_.begin(), pixels_.end(), frame.pixels.begin());
        if (same) return;
        bool resized = frame.width != frame_w_ || frame.height != frame_h_;
        frame_w_ = frame.width;
        frame_h_ = frame.height;
        colours_ = frame.colours;
        pixels_.assign(frame.pixels.begin(), frame.pixels.begin() + std::ptrdiff_t(n));
        if (!window_ && !window_failed_) open_window();
        if (!window_) return;
        if (!visible_) {
            SDL_ShowWindow(window_);
            SDL_RaiseWindow(window_);
            visible_ = true;
            settle();
        }
        upload(resized);
        present();
    }

    void sound(const Tone& tone) override {
        if (!audio_) return;
        std::int64_t rate = speaker_->rate();
        double end_time = tone.end();
        auto wave = tone.hz > 0 ? wave_for(tone.hz) : nullptr;
        // Placed under the device's lock, so the audio clock cannot move
        // between choosing the first sample and queueing the tone.
        SDL_LockAudioDevice(audio_);
        std::int64_t floor = speaker_->position();
        {
            std::lock_guard lock(timing_);
            if (!(chain_valid_ && std::abs(tone.start - chain_end_time_) < 1e-6)) {
                // A tone after a pause: placed by its start time against the
                // audio clock. One that follows the tone before without a
                // gap keeps the chain, so lengths add up exactly.
                chain_origin_time_ = tone.start;
                chain_origin_sample_ = anchor_sample_ + std::int64_t((tone.start - anchor_time_) * double(rate));
                chain_valid_ = true;
            }
            std::int64_t start = chain_origin_sample_ + std::llround((tone.start - chain_origin_time_) * double(rate));
            if (start < floor) {
                // Too late for its place: it sounds at once, whole.
                chain_origin_sample_ += floor - start;
                start = floor;
            }
            chain_end_time_ = end_time;
            std::int64_t end = chain_origin_sample_ + std::llround((end_time - chain_origin_time_) * double(rate));
            if (wave) speaker_->play(start, end - start, wave);
        }
        SDL_UnlockAudioDevice(audio_);
    }

    void silence() override {
        if (!audio_) return;
        SDL_LockAudioDevice(audio_);
        speaker_->silence();
        SDL_UnlockAudioDevice(audio_);
        std::lock_guard lock(timing_);
        chain_valid_ = false;
    }

    void beep() override {
        if (!audio_) return;
        // The BIOS's short beep: about a tenth of a second near 900 Hz.
        auto wave = wave_for(896);
        SDL_LockAudioDevice(audio_);
        speaker_->beep(speaker_->position(), speaker_->rate() / 10, wave);
        SDL_UnlockAudioDevice(audio_);
    }

    bool has_mouse() override { return true; }
    int video_memory_kib() override { return 256; }
    ClockOrigin clock_origin() override { return origin_; }
    void trace(const std::string&) override {}

    void finish(int) override { close_all(); }

private:
    // ------------------------------------------------------------ time

    void take_clock_origin() {
        auto wall = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(wall);
        std::tm local{};
        localtime_r(&t, &local);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
        origin_.year = local.tm_year + 1900;
        origin_.month = local.tm_mon + 1;
        origin_.day = local.tm_mday;
        origin_.hundredths = ((long(local.tm_hour) * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 + long(ms / 10);
    }

    void take_signal() {
        int s = pending_signal;
        if (!s || signalled_) return;
        signalled_ = true;
        InputEvent e;
        e.kind = InputEvent::Kind::quit;
        e.status = 128 + s;
        inputs_.push_back(e);
    }

    // ------------------------------------------------------------ window

    // Without a window the program cannot be seen or ended by its user: the
    // run ends at the next look at the input, with status 1, said once.
    void give_up_window() {
        window_failed_ = true;
        InputEvent e;
        e.kind = InputEvent::Kind::quit;
        e.status = 1;
        inputs_.push_back(e);
    }

    void open_window() {
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window_ = SDL_CreateWindow(name_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, flags);
        if (!window_) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", name_.c_str(), SDL_GetError());
            give_up_window();
            return;
        }
        make_renderer();
        if (!renderer_) {
            std::fprintf(stderr, "%s: cannot draw in the window: %s\n", name_.c_str(), SDL_GetError());
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            give_up_window();
            return;
        }
        size_window();
        SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
        if (fullscreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
        cursor_hidden_ = true;
    }

    // A graphics card draws the picture when there is one; a renderer that
    // only emulates one on the processor costs more than plain copies.
    void make_renderer() {
        // Probing an emulated card must not leave a pool of its drawing
        // threads behind.
        setenv("LP_NUM_THREADS", "0", 0);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                        SDL_RENDERER_TARGETTEXTURE);
        if (renderer_ && emulated_graphics_card()) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }

    bool emulated_graphics_card() {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) != 0) return false;
        if (std::strncmp(info.name, "opengl", 6) != 0) return false;
        using GetString = const unsigned char* (*)(unsigned);
        auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (!get) return false;
        const char* r = reinterpret_cast<const char*>(get(0x1F01));  // the renderer's name
        if (!r) return false;
        return std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") || std::strstr(r, "Software Rasterizer") ||
               std::strstr(r, "swrast");
    }

    // The largest whole multiple of 640x480 the desktop has room for, in
    // the display's own pixels.
    void size_window() {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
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

    void upload(bool resized) {
        if (resized || !texture_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_w_,
                                         frame_h_);
            if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
            argb_.assign(std::size_t(frame_w_) * std::size_t(frame_h_), 0);
        }
        if (!texture_) return;
        std::array<Uint32, 16> lut;
        for (std::size_t c = 0; c < 16; ++c) {
            auto v = [](int x) { return Uint32(component8(x)); };
            lut[c] = 0xFF000000u | v(colours_[c].r) << 16 | v(colours_[c].g) << 8 | v(colours_[c].b);
        }
        for (std::size_t i = 0; i < pixels_.size(); ++i) argb_[i] = lut[pixels_[i] & 15];
        SDL_UpdateTexture(texture_, nullptr, argb_.data(), frame_w_ * 4);
    }

    // Draws the picture into the window's back buffer; false if there is none.
    bool render() {
        if (!renderer_ || !texture_) return false;
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        picture_ = picture_rect(ow, oh, frame_w_, frame_h_, square_);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect dst{picture_.x, picture_.y, picture_.w, picture_.h};
        Scaling s = scaling_for(picture_, frame_w_, frame_h_);
        if (!s.direct && prescaled(s)) {
            SDL_SetRenderTarget(renderer_, prescaled_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
        } else {
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
        return true;
    }

    bool prescaled(const Scaling& s) {
        if (prescaled_ && prescaled_w_ == s.prescale_w && prescaled_h_ == s.prescale_h) return true;
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, s.prescale_w,
                                       s.prescale_h);
        prescaled_w_ = s.prescale_w;
        prescaled_h_ = s.prescale_h;
        if (!prescaled_) return false;
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        return true;
    }

    void present() {
        if (render()) SDL_RenderPresent(renderer_);
    }

    void toggle_fullscreen() {
        if (!window_) return;
        fullscreen_ = !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (fullscreen_) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Leaving fullscreen, SDL keeps the display's size as the window's
        // until the window manager says otherwise, and with none it never
        // does: the window gets back the size it had.
        if (!fullscreen_ && windowed_w_ > 0) SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
        settle();
        present();
    }

    // Output pixels of a window position given in window coordinates.
    void to_output(int wx, int wy, double& px, double& py) {
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        px = (wx + 0.5) * ow / std::max(ww, 1);
        py = (wy + 0.5) * oh / std::max(wh, 1);
    }

    // ------------------------------------------------------------ captures

    void capture_picture() {
        if (!render()) {
            std::fprintf(stderr, "%s: no picture to capture yet\n", name_.c_str());
            return;
        }
        std::vector<std::uint8_t> rgb(std::size_t(picture_.w) * std::size_t(picture_.h) * 3);
        SDL_Rect r{picture_.x, picture_.y, picture_.w, picture_.h};
        bool read = SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB24, rgb.data(), picture_.w * 3) == 0;
        SDL_RenderPresent(renderer_);
        std::string path = next_capture_path(name_, "png");
        if (read && !path.empty() && write_rgb_png(path, picture_.w, picture_.h, rgb))
            std::fprintf(stderr, "%s: picture saved to %s\n", name_.c_str(), path.c_str());
        else
            std::fprintf(stderr, "%s: cannot save the picture%s%s\n", name_.c_str(), path.empty() ? "" : " to ",
                         path.c_str());
    }

    void toggle_recording() {
        if (!audio_) {
            std::fprintf(stderr, "%s: no audio device, nothing to record\n", name_.c_str());
            return;
        }
        if (!recording_) {
            record_path_ = next_capture_path(name_, "wav");
            if (record_path_.empty()) {
                std::fprintf(stderr, "%s: cannot make the capture folder\n", name_.c_str());
                return;
            }
            SDL_LockAudioDevice(audio_);
            recorded_.clear();
            recording_ = true;
            SDL_UnlockAudioDevice(audio_);
            std::fprintf(stderr, "%s: recording the speaker to %s\n", name_.c_str(), record_path_.c_str());
        } else {
            stop_recording();
        }
    }

    void stop_recording() {
        if (!recording_) return;
        std::vector<float> samples;
        SDL_LockAudioDevice(audio_);
        recording_ = false;
        samples.swap(recorded_);
        SDL_UnlockAudioDevice(audio_);
        if (write_wav(record_path_, speaker_->rate(), samples))
            std::fprintf(stderr, "%s: recording saved to %s\n", name_.c_str(), record_path_.c_str());
        else
            std::fprintf(stderr, "%s: cannot save the recording to %s\n", name_.c_str(), record_path_.c_str());
    }

    // ------------------------------------------------------------ sound

    void open_audio() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", name_.c_str(), SDL_GetError());
            return;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = audio_rate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = audio_buffer;
        want.callback = &SdlBackend::audio_callback;
        want.userdata = this;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!audio_) {
            std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", name_.c_str(), SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        speaker_ = std::make_unique<Speaker>(have.freq, level_for_volume(std::getenv("SESTICA_VOLUME")));
        anchor_time_ = now();
        SDL_PauseAudioDevice(audio_, 0);
    }

    static void audio_callback(void* self, Uint8* stream, int bytes) {
        static_cast<SdlBackend*>(self)->fill(reinterpret_cast<float*>(stream), bytes / int(sizeof(float)));
    }

    void fill(float* out, int count) {
        {
            // What this call produces is heard from about now on.
            std::lock_guard lock(timing_);
            anchor_sample_ = speaker_->position();
            anchor_time_ = now();
            produced_ = anchor_sample_ + count;
        }
        speaker_->render(out, count);
        if (recording_) recorded_.insert(recorded_.end(), out, out + count);
    }

    std::shared_ptr<const SquareTable> wave_for(int hz) {
        auto& w = waves_[hz];
        if (!w) w = std::make_shared<const SquareTable>(hz, speaker_->rate());
        return w;
    }

    // ------------------------------------------------------------ input

    // Takes what the window system has sent. Asking it costs a few system
    // calls, so a program polling without pause asks at most once a
    // millisecond; waits always ask.
    void pump(bool always = true) {
        double t = now();
        if (!always && t - last_pump_ < 0.001) return;
        last_pump_ = t;
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
        take_signal();
    }

    void push_key(std::string text) {
        InputEvent e;
        e.kind = InputEvent::Kind::key;
        e.key = std::move(text);
        inputs_.push_back(std::move(e));
    }

    void quit(int status) {
        InputEvent e;
        e.kind = InputEvent::Kind::quit;
        e.status = status;
        inputs_.push_back(e);
    }

    // The window appeared, moved under the pointer, changed size or focus:
    // the pointer's position now is where it is, not a move of the mouse.
    void settle() {
        settle_time_ = now();
        settling_ = true;
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        baseline_x_ = gx;
        baseline_y_ = gy;
        baseline_valid_ = true;
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT: quit(0); break;
        case SDL_WINDOWEVENT: window_event(e.window); break;
        case SDL_KEYDOWN: key_down(e.key.keysym, e.key.repeat != 0); break;
        case SDL_TEXTINPUT: text_input(e.text.text); break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) motion(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID) button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (texture_) upload(false);
            present();
            break;
        default: break;
        }
    }

    void window_event(const SDL_WindowEvent& w) {
        switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE: quit(0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            focus_time_ = now();
            settle();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            // SDL lets go of the keys it saw held; held buttons stay held
            // until their release, which the window still receives.
            break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MOVED:
            settle();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            settle();
            present();
            break;
        case SDL_WINDOWEVENT_EXPOSED: present(); break;
        default: break;
        }
    }

    void key_down(const SDL_Keysym& k, bool repeat) {
        SDL_Keymod m = SDL_Keymod(k.mod);
        bool alt = m & KMOD_ALT, ctrl = m & KMOD_CTRL;
        // The hot keys of the window never reach the program.
        if (alt && !ctrl && (k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER)) {
            if (!repeat) toggle_fullscreen();
            return;
        }
        if ((ctrl && k.scancode == SDL_SCANCODE_F5) || k.scancode == SDL_SCANCODE_PRINTSCREEN) {
            if (!repeat) capture_picture();
            return;
        }
        if (ctrl && k.scancode == SDL_SCANCODE_F6) {
            if (!repeat) toggle_recording();
            return;
        }
        if (auto text = bios_key_text(key_press(k))) push_key(*text);
    }

    void text_input(const char* utf8) {
        // With Ctrl or Alt the key-down has said all there is.
        SDL_Keymod m = SDL_GetModState();
        if (m & (KMOD_CTRL | KMOD_LALT)) return;
        for (char c : cp852_from_utf8(utf8)) push_key(std::string(1, c));
    }

    void motion(int x, int y) {
        if (!window_ || !renderer_) return;
        double px, py;
        to_output(x, y, px, py);
        bool over = over_picture(picture_, px, py);
        if (over != cursor_hidden_) {
            SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
            cursor_hidden_ = over;
        }
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window_, &wx, &wy);
        int gx = wx + x, gy = wy + y;
        bool first_after_change = settling_ && now() - settle_time_ < settle_window;
        settling_ = false;
        bool at_baseline = baseline_valid_ && gx == baseline_x_ && gy == baseline_y_;
        baseline_x_ = gx;
        baseline_y_ = gy;
        baseline_valid_ = true;
        if (first_after_change || at_baseline) return;
        Pixel p = pixel_at(picture_, frame_w_, frame_h_, px, py);
        if (reported_valid_ && p == reported_) return;
        reported_ = p;
        reported_valid_ = true;
        InputEvent e;
        e.kind = InputEvent::Kind::mouse_move;
        e.x = p.x;
        e.y = p.y;
        inputs_.push_back(e);
    }

    void button(Uint8 which, bool down) {
        int bit = which == SDL_BUTTON_LEFT ? 1 : which == SDL_BUTTON_RIGHT ? 2 : which == SDL_BUTTON_MIDDLE ? 4 : 0;
        if (!bit) return;
        if (down) {
            // The click that brings the window to the front is not the program's.
            if (!focused_ || now() - focus_time_ < focus_click_window) {
                swallowed_ |= bit;
                return;
            }
            buttons_ |= bit;
        } else {
            if (swallowed_ & bit) {
                swallowed_ &= ~bit;
                return;
            }
            if (!(buttons_ & bit)) return;
            buttons_ &= ~bit;
        }
        InputEvent e;
        e.kind = InputEvent::Kind::mouse_buttons;
        e.buttons = buttons_;
        inputs_.push_back(e);
    }

    // ------------------------------------------------------------ end

    void close_all() {
        if (audio_) {
            stop_recording();
            SDL_CloseAudioDevice(audio_);
            audio_ = 0;
        }
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        prescaled_ = texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        visible_ = false;
        if (!closed_) SDL_Quit();
        closed_ = true;
    }

    std::string name_;
    std::chrono::steady_clock::time_point start_;
    ClockOrigin origin_;
    bool closed_ = false;
    double last_pump_ = -1;
    bool signalled_ = false;
    std::deque<InputEvent> inputs_;

    // The window and the picture.
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    int prescaled_w_ = 0, prescaled_h_ = 0;
    bool visible_ = false, square_ = false, fullscreen_ = false, cursor_hidden_ = false;
    int frame_w_ = 0, frame_h_ = 0;
    int windowed_w_ = 0, windowed_h_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::array<Rgb, 16> colours_{};
    std::vector<Uint32> argb_;
    Rect picture_;

    // The mouse.
    bool focused_ = false, settling_ = false, baseline_valid_ = false, reported_valid_ = false;
    double focus_time_ = -1, settle_time_ = -1;
    int baseline_x_ = 0, baseline_y_ = 0;
    Pixel reported_;
    int buttons_ = 0, swallowed_ = 0;

    // The speaker. The audio callback owns the speaker while it runs; the
    // rest of the backend reaches it under the audio device's lock.
    SDL_AudioDeviceID audio_ = 0;
    std::unique_ptr<Speaker> speaker_;
    std::map<int, std::shared_ptr<const SquareTable>> waves_;
    bool window_failed_ = false;
    std::mutex timing_;
    std::int64_t anchor_sample_ = 0, produced_ = 0;
    double anchor_time_ = 0;
    bool chain_valid_ = false;
    double chain_origin_time_ = 0, chain_end_time_ = 0;
    std::int64_t chain_origin_sample_ = 0;
    bool recording_ = false;
    std::vector<float> recorded_;
    std::string record_path_;
};

}  // namespace

std::unique_ptr<Backend> make_desktop_backend(const std::string& program_name) {
    return std::make_unique<SdlBackend>(program_name);
}

}  // namespace svc
