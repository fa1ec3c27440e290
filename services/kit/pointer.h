// The mouse as its driver reports it, made from the window system's
// pointer: which motions are moves and which presses are the program's.
// No devices; times in seconds of backend time.
#pragma once

#include <optional>

#include "kit/view.h"

namespace svc {

class PointerFilter {
public:
    // The first motion this soon after a window change is no move.
    static constexpr double settle_window = 0.25;
    // A press this soon after the window got the focus is the focusing click.
    static constexpr double focus_click_window = 0.3;

    // The window appeared, moved, changed size or focus at `now`, the
    // pointer at (x, y) of the screen: where it stands is no move of the mouse.
    void settle(double now, int x, int y);
    // The same where the pointer's place is not known (a page cannot ask
    // for it): the last place a motion showed stays where it stands.
    void settle(double now);

    // The window got (true) or lost the keyboard focus at `now`.
    void focus(bool gained, double now);

    // The pointer went to (x, y) of the screen, over mode pixel `pixel`:
    // the driver's new position, or nothing when this is no move of it.
    std::optional<Pixel> motion(double now, int x, int y, Pixel pixel);

    // Button `bit` (1 left, 2 right, 4 middle) went down or up at `now`:
    // the driver's new button word, or nothing when the change is not the
    // program's (the click that focused the window, and its release). A
    // finger's press (`touch`) is a tap, the program's even when it is
    // what focused the window: a touch screen has no click to focus with.
    std::optional<int> button(double now, int bit, bool down, bool touch = false);

private:
    bool focused_ = false, settling_ = false, baseline_valid_ = false, reported_valid_ = false;
    double focus_time_ = -1, settle_time_ = -1;
    int baseline_x_ = 0, baseline_y_ = 0;
    Pixel reported_;
    int buttons_ = 0, swallowed_ = 0;
};

}  // namespace svc
