// Input: SDL's events to the machine's.
#include "desktop/input.h"

#include <algorithm>

#include "kit/stop_signal.h"
#include "desktop/x11_watch.h"

namespace svc::desktop {

namespace {

// The keys that only change how the next key reads; they end no pause.
bool modifier_or_lock(SDL_Scancode s) {
    switch (s) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE: return true;
    default: return false;
    }
}

}  // namespace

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

std::optional<WindowKey> window_key(const SDL_Keysym& k, bool repeat) {
    SDL_Keymod m = SDL_Keymod(k.mod);
    bool ctrl = m & KMOD_CTRL, shift = m & KMOD_SHIFT;
    if (k.scancode == SDL_SCANCODE_PRINTSCREEN) return repeat ? std::nullopt : std::optional(WindowKey::capture);
    if (!ctrl) return std::nullopt;
    switch (k.scancode) {
    case SDL_SCANCODE_F5:
        if (repeat) return std::nullopt;
        return shift ? WindowKey::capture_raw : WindowKey::capture;
    case SDL_SCANCODE_F6:
        if (repeat) return std::nullopt;
        return shift ? WindowKey::record_video : WindowKey::record;
    case SDL_SCANCODE_F7: return repeat ? std::nullopt : std::optional(WindowKey::mute);
    // Held, the volume goes on moving.
    case SDL_SCANCODE_F8: return WindowKey::volume_down;
    case SDL_SCANCODE_F9: return WindowKey::volume_up;
    default: return std::nullopt;
    }
}

Input::Input(Window& window, DesktopEvents& events, std::function<double()> now)
    : window_(window), events_(events), now_(std::move(now)) {
    // Each X event comes first as itself, for the pointer's place in it.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Keys are read as typed text whatever keyboards the seat has at the
    // start: under Wayland SDL leaves text off where there is none then,
    // taking the compositor's text input for an on-screen keyboard's.
    SDL_StartTextInput();
}

void Input::wait_until(double t) {
    while (inputs_.empty()) {
        double left = t - now_();
        if (left < short_wait) {
            // A short wait looks at the window system as a poll does, at
            // most once a millisecond: a program's mouse driver requests
            // come in bursts, and each request sees what arrived up to a
            // millisecond before it.
            pump(false);
            return;
        }
        // Sleeps on the event queue, in slices of at most 50 ms so that a
        // signal is seen soon. The wait takes what the window system sent;
        // what it left in the queue is drained without asking again.
        int ms = int(std::min(left * 1000 + 0.999, 50.0));
        SDL_Event e;
        if (!window_.lost() && SDL_WaitEventTimeout(&e, std::max(ms, 1))) {
            handle(e);
            while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
        }
        last_pump_ = now_();
        look_around();
    }
}

bool Input::next(InputEvent& event) {
    if (inputs_.empty()) pump(false);
    if (inputs_.empty()) return false;
    event = std::move(inputs_.front());
    inputs_.pop_front();
    return true;
}

void Input::quit(int status) {
    quitting_ = true;
    inputs_.push_back(InputEvent::quit_with(status));
}

void Input::settle() {
    int x = 0, y = 0;
    window_.pointer_now(x, y);
    pointer_.settle(now_(), x, y);
}

// Takes what the window system has sent. Asking it costs a few system
// calls, so a program polling without pause asks at most once a
// millisecond; waits always ask.
void Input::pump(bool always) {
    double t = now_();
    if (!always && t - last_pump_ < look_interval) return;
    last_pump_ = t;
    if (!window_.lost()) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
    }
    look_around();
}

// What ends a run besides the program: a stop signal (SIGINT, SIGTERM,
// SIGHUP, SIGUSR1, caught by the run's start-up), the window or its display
// gone. Each is said once; the recording goes on to its file meanwhile.
void Input::look_around() {
    window_.look_for_changes();
    events_.at_look();
    if (ending_) return;
    if (int s = stop_signal()) {
        ending_ = true;
        quit(status_of_signal(s));
    } else if (window_.lost()) {
        ending_ = true;
        quit(0);
    } else if (window_.failed()) {
        // Without a window the program cannot be seen or ended by its
        // user: the run ends with status 1, said once when it failed.
        ending_ = true;
        quit(1);
    }
}

void Input::push_key(std::string text) {
    inputs_.push_back(InputEvent::key_text(std::move(text)));
}

void Input::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: quit(0); break;
    case SDL_WINDOWEVENT: window_event(e.window); break;
    case SDL_KEYDOWN: key_down(e.key.keysym, e.key.repeat != 0); break;
    case SDL_KEYUP: swallow_text_ = false; break;
    case SDL_TEXTINPUT: text_input(e.text.text); break;
    case SDL_SYSWMEVENT:
        // SDL makes a motion of an X event right after passing the event
        // on, with no other X event between.
        place_given_ = x11_pointer_place(e.syswm.msg, place_x_, place_y_);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) motion(e.motion.x, e.motion.y);
        place_given_ = false;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID) button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: window_.restore(); break;
    case SDL_AUDIODEVICEREMOVED:
        if (!e.adevice.iscapture) events_.device_removed(e.adevice.which);
        break;
    default: break;
    }
}

void Input::window_event(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: quit(0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        pointer_.focus(true, now_());
        settle();
        break;
    // SDL lets go of the keys it saw held.
    case SDL_WINDOWEVENT_FOCUS_LOST: pointer_.focus(false, now_()); break;
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED: settle(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        settle();
        window_.present();
        break;
    case SDL_WINDOWEVENT_EXPOSED: window_.present(); break;
    default: break;
    }
}

void Input::key_down(const SDL_Keysym& k, bool repeat) {
    swallow_text_ = false;
    SDL_Keymod m = SDL_Keymod(k.mod);
    bool alt = m & KMOD_ALT, ctrl = m & KMOD_CTRL;
    // The hot keys of the window never reach the program, and work while
    // it is paused.
    if (alt && !ctrl && (k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER)) {
        if (!repeat) window_.toggle_fullscreen();
        return;
    }
    bool pause_key = k.scancode == SDL_SCANCODE_PAUSE && !ctrl;
    if (auto key = window_key(k, repeat)) {
        events_.key(*key);
        return;
    }
    if (paused_) {
        // As the BIOS ends its pause: the next key, which is then forgotten.
        if (!repeat && !pause_key && !modifier_or_lock(k.scancode)) {
            paused_ = false;
            swallow_text_ = true;
        }
        return;
    }
    if (pause_key) {
        if (!repeat) pause();
        return;
    }
    if (auto text = bios_key_text(key_press(k))) push_key(*text);
}

void Input::pause() {
    paused_ = true;
    events_.paused(true);
    while (paused_ && !ending_ && !quitting_) {
        SDL_Event e;
        if (!window_.lost() && SDL_WaitEventTimeout(&e, 50)) {
            handle(e);
            while (paused_ && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
        }
        look_around();
    }
    paused_ = false;
    events_.paused(false);
    last_pump_ = now_();
}

void Input::text_input(const char* utf8) {
    if (swallow_text_ || paused_) {
        swallow_text_ = false;
        return;
    }
    // With Ctrl or Alt the key-down has said all there is.
    SDL_Keymod m = SDL_GetModState();
    if (m & (KMOD_CTRL | KMOD_LALT)) return;
    for (char c : cp852_from_utf8(utf8)) push_key(std::string(1, c));
}

void Input::motion(int x, int y) {
    // A change of the window that SDL has seen and not said yet settles
    // the pointer before its motion counts.
    window_.look_for_changes();
    Window::Pointer p;
    if (!window_.pointer_at(x, y, p)) return;
    // Where the X server says the pointer is: SDL's window coordinates
    // rest on where SDL believes the window is, which is a step behind
    // while the window manager moves it, and on the window's old size when
    // SDL clamps a crossing's coordinates into it.
    if (place_given_) {
        p.screen_x = place_x_;
        p.screen_y = place_y_;
    }
    auto moved = pointer_.motion(now_(), p.screen_x, p.screen_y, p.pixel);
    if (!moved) return;
    inputs_.push_back(InputEvent::moved(moved->x, moved->y));
}

void Input::button(Uint8 which, bool down) {
    int bit = which == SDL_BUTTON_LEFT ? 1 : which == SDL_BUTTON_RIGHT ? 2 : which == SDL_BUTTON_MIDDLE ? 4 : 0;
    if (!bit) return;
    auto buttons = pointer_.button(now_(), bit, down);
    if (!buttons) return;
    inputs_.push_back(InputEvent::buttons_held(*buttons));
}

}  // namespace svc::desktop
