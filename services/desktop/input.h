// The window system's input as the machine's: keys as the BIOS gives them,
// the pointer as the mouse driver reports it, the window's hot keys, the
// Pause key, and the ways a run is asked to end (closing the window, the
// terminal's signals, the window or its display going away).
#pragma once

#include <SDL.h>

#include <deque>
#include <functional>
#include <optional>

#include "kit/backend.h"
#include "kit/keyboard.h"
#include "kit/pointer.h"
#include "desktop/window.h"

namespace svc::desktop {

// The window's own keys, beside Alt+Enter, which the window answers itself.
enum class WindowKey {
    capture,      // Ctrl+F5, PrtSc: the picture at 4:3 in the fixed size
    capture_raw,  // Ctrl+Shift+F5: the picture one to one
    record,       // Ctrl+F6: the speaker's recording, started or ended
    record_video, // Ctrl+Shift+F6: a video of the picture and the speaker, started or ended
    mute,         // Ctrl+F7: the sound off, or on again
    volume_down,  // Ctrl+F8
    volume_up,    // Ctrl+F9
};

// What the input finds that is the desktop's own, not the program's: the
// window's own keys, the pause, a sound device gone; and the desktop's
// housework at every look at the input (the recording written on, the
// title's note ended, a lost sound card tried again).
class DesktopEvents {
public:
    virtual ~DesktopEvents() = default;
    virtual void key(WindowKey key) = 0;
    // The program stops (true) or goes on (false).
    virtual void paused(bool paused) = 0;
    // At every look at the input, the pause's too.
    virtual void at_look() = 0;
    // SDL says a sound device went away (SDL_AUDIODEVICEREMOVED).
    virtual void device_removed(SDL_AudioDeviceID device) = 0;
};

// The window's key a key-down is, if any; `repeat` for a key held.
std::optional<WindowKey> window_key(const SDL_Keysym& key, bool repeat);

// Names a key-down for the BIOS translation.
KeyPress key_press(const SDL_Keysym& key);

class Input {
public:
    Input(Window& window, DesktopEvents& events, std::function<double()> now);

    // Returns once now() >= t, or earlier as soon as input waits.
    void wait_until(double t);
    // The oldest input waiting; false if none.
    bool next(InputEvent& event);
    // The run ends at the next look at the input, with `status`.
    void quit(int status);
    // The pointer's position now is where it is, not a move of the mouse.
    void settle();

private:
    void pump(bool always = true);
    void handle(const SDL_Event& e);
    void window_event(const SDL_WindowEvent& w);
    void key_down(const SDL_Keysym& k, bool repeat);
    void text_input(const char* utf8);
    void motion(int x, int y);
    void button(Uint8 which, bool down);
    void push_key(std::string text);
    void look_around();
    // The Pause key: the program waits here, inside the call that looked
    // at the input, until a key that is not the window's own, which it
    // does not get, or the run is asked to end.
    void pause();

    Window& window_;
    DesktopEvents& events_;
    std::function<double()> now_;
    PointerFilter pointer_;
    std::deque<InputEvent> inputs_;
    double last_pump_ = -1;
    bool ending_ = false, quitting_ = false;
    bool paused_ = false;
    bool swallow_text_ = false;  // the key that ended the pause may type
    // The pointer's place on the screen as the X server gave it with the
    // event SDL is making the next motion of, when the last event was one.
    bool place_given_ = false;
    int place_x_ = 0, place_y_ = 0;
};

}  // namespace svc::desktop
