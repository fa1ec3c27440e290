// The page around a program as plain values, no browser here: where the
// picture goes on the page's stage and how it is scaled there (the
// desktop's view rules), and what the page's raw events are to the machine
// (keys through the BIOS tables, the pointer through the desktop's rules).
#pragma once

#include <deque>

#include "kit/backend.h"
#include "kit/pointer.h"
#include "kit/view.h"
#include "web/dom_keys.h"

namespace svc::web {

// The picture on the stage, in device pixels: the largest 4:3 rectangle
// that fits, and how the frame reaches it.
class PageView {
public:
    // The stage is w x h device pixels; true when the placement changed.
    bool stage(int w, int h);
    // The frame is w x h mode pixels; true when the placement changed.
    bool frame(int w, int h);

    int stage_width() const { return stage_w_; }
    int stage_height() const { return stage_h_; }
    int frame_width() const { return frame_w_; }
    int frame_height() const { return frame_h_; }
    const Rect& picture() const { return picture_; }
    const Scaling& scaling() const { return scaling_; }

private:
    bool place();

    int stage_w_ = 0, stage_h_ = 0, frame_w_ = 640, frame_h_ = 480;
    Rect picture_;
    Scaling scaling_;
};

// One raw event of the page, as its script queues it.
struct PageEvent {
    enum class Kind { key, motion, buttons, settle, focus } kind = Kind::key;
    double time = 0;     // backend seconds
    DomKeyDown key;      // key: a key-down, or an on-screen control's key
    int screen_x = 0, screen_y = 0;  // motion: the pointer's place on the screen
    double x = 0, y = 0;             // motion: the pointer on the stage, device pixels
    int buttons = 0;     // buttons: PointerEvent.buttons (bit 0 left, 1 right, 2 middle)
    bool touch = false;  // buttons: a finger's
    bool gained = false; // focus: the page got (true) or lost it
};

// The page's events into the machine's input.
class PageInput {
public:
    explicit PageInput(const PageView& view) : view_(view) {}

    // The picture is the text screen (true) or a graphics frame: motions
    // over the hidden picture are no moves. Going to a graphics frame at
    // `now` settles the pointer, as a window that appears does.
    void text_screen(bool text, double now);

    // Appends what `e` gives the machine to `out`.
    void take(const PageEvent& e, std::deque<InputEvent>& out);

private:
    const PageView& view_;
    PointerFilter pointer_;
    bool text_ = true;
    int buttons_ = 0;  // the buttons the page last said were held
};

}  // namespace svc::web
