// The window: opened at the first graphics frame at the largest whole
// multiple of 640x480 that fits, hidden at the text screen, fullscreen on
// Alt+Enter, made smaller where its pixels find no memory; its picture
// drawn by the presenter; its title the program's name, with what the
// window's own keys did for a moment after it.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/backend.h"
#include "desktop/presenter.h"
#include "kit/view.h"

namespace svc::desktop {

// Starts SDL's video on the display the environment names. Throws
// std::runtime_error, naming the display, when there is none to reach.
void open_display();

class Window {
public:
    Window(std::string name, bool square_pixels, bool fullscreen);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows a finished frame; the text screen hides the window.
    void show(const Frame& frame);
    // Draws the picture again (exposed, resized).
    void present();
    // The renderer lost its textures: hands it the picture again.
    void restore();
    void toggle_fullscreen();
    // The frame last shown; false when none was.
    bool shown_frame(Frame& frame) const;

    // The title says `text` after the name for a few seconds.
    void note(const std::string& text);
    // The title says so while the program is paused, the speaker recorded,
    // or a video made.
    void set_paused(bool paused);
    void set_recording(bool recording);
    void set_recording_video(bool recording);
    // The title back to the name once a note's moment is over. Called often.
    void refresh_title();

    // The window could not be opened (said once on standard error).
    bool failed() const { return failed_; }
    // The window was destroyed from outside, or its display went away.
    bool lost() const;

    // Where a pointer at window position (x, y) is.
    struct Pointer {
        int screen_x = 0, screen_y = 0;  // on the screen
        Pixel pixel;                     // the mode pixel under it, clamped into the picture
    };
    // Nothing while there is no picture to point at. Hides the system's
    // pointer over the picture and shows it over the bars.
    bool pointer_at(int x, int y, Pointer& p);
    // The pointer's position on the screen now.
    void pointer_now(int& x, int& y) const;

    // Called when the window appears, goes full screen or back, or changes
    // its size or place, by itself or asked.
    std::function<void()> on_change;
    // Calls on_change when the window's size, place or full screen differ
    // from what it last saw: SDL's own events for a change can come after
    // the pointer's events it caused, or not at all when SDL asked for the
    // change itself. Input calls it before each pointer motion and at each
    // look at the window system.
    void look_for_changes();

    // Closes the window; nothing more is asked of the display if it is lost.
    void close();

private:
    void open();
    void size_window();
    // Whether the window is within the largest size drawn; one that is not
    // is asked back to it and not drawn.
    bool within_bound();
    // After the presenter drew: a window whose pixels found no memory is
    // made smaller until they do, and that is said once it is drawn.
    void after_drawing();
    void show_title();
    // Notes the window's size, place and full screen as seen, then calls
    // on_change.
    void changed();

    std::string name_;
    bool square_, fullscreen_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    bool visible_ = false, failed_ = false, cursor_hidden_ = false;
    int windowed_w_ = 0, windowed_h_ = 0;
    int bound_w_ = 7680, bound_h_ = 4320;  // the largest window drawn (size_bound in window.cpp)
    int asked_w_ = 0, asked_h_ = 0;        // the size it was last asked back to
    int starved_w_ = 0, starved_h_ = 0;    // the size whose pixels found no memory, until one is drawn
    struct Placement {
        int x = 0, y = 0, w = 0, h = 0;
        bool fullscreen = false;
        bool operator==(const Placement&) const = default;
    };
    Placement seen_;                       // as on_change was last called for
    std::string note_;
    double note_until_ = 0;  // on the monotonic clock
    bool paused_ = false, recording_ = false, recording_video_ = false;
};

}  // namespace svc::desktop
