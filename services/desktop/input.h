// The window system's input as the machine's: keys as the BIOS gives them,
// the pointer as the mouse driver reports it, the window's hot keys, and
// the ways a run is asked to end (closing the window, the terminal's
// signals, the window or its display going away).
#pragma once

#include <SDL.h>

#include <deque>
#include <functional>

#include "kit/backend.h"
#include "kit/keyboard.h"
#include "kit/pointer.h"
#include "desktop/sound.h"
#include "desktop/window.h"

namespace svc::desktop {

// Names a key-down for the BIOS translation.
KeyPress key_press(const SDL_Keysym& key);

class Input {
public:
    Input(Window& window, Sound& sound, std::function<double()> now);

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

    Window& window_;
    Sound& sound_;
    std::function<double()> now_;
    PointerFilter pointer_;
    std::deque<InputEvent> inputs_;
    double last_pump_ = -1;
    bool ending_ = false;
};

}  // namespace svc::desktop
