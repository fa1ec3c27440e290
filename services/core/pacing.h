// How time moves as on the PC: when a changed picture is shown, how long a
// poll that finds nothing waits, what a mouse request and a second timer
// reading cost. Every such rule of the services is here, once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kit/backend.h"

namespace svc {

class Machine;

class Pacing {
public:
    // One shown frame on a 60 Hz display.
    static constexpr double frame_slot = svc::frame_slot;
    // A poll that keeps finding nothing waits this long from its second
    // time on, doubling while nothing happens, up to the longest wait.
    static constexpr double first_idle_wait = 0.001;
    static constexpr double longest_idle_wait = 0.1;
    // What one mouse driver request takes.
    static constexpr double mouse_request_time = 0.00005;
    // A program that only draws still lets time and input move on: after
    // this many outputs without a look at the world, the machine looks itself.
    static constexpr long outputs_between_looks = 4096;

    explicit Pacing(Machine& machine) : m_(machine) {}

    // Any output of the program (drawing, a key taken, a tune).
    void output();
    // Something on the shown page changed (mode, palette, copy) ...
    void changed_shown();
    // ... or was drawn there.
    void drew_on_shown();
    // Drawing on the shown page is waiting to be shown.
    bool drawn() const { return drawn_; }

    // A point where the program looks at the world (a key poll, a mouse
    // request, the timer, a tune): a changed picture is shown first, in the
    // next free frame slot, at most one frame a slot.
    //
    // A picture drawn again as it was last shown, from the same timer
    // reading, shows nothing new: a program that draws the time cannot
    // draw anything else before the clock moves on. It is not shown, and
    // the look waits for the first frame slot at or after the clock's next
    // move, or for input. A clock then draws one or two frames a tick, not
    // one every slot.
    // Keys already in the buffer are input still to be taken: with any
    // there, the frame keeps its slot.
    void look();
    // Before a palette write or a copy onto the shown page: drawing not yet
    // shown is shown first, in the colours it was drawn in.
    void before_shown_change();
    // The input has been taken: the program looked at the world.
    void looked() { unlooked_ = 0; }

    // A key poll that found nothing. The first after output returns at once:
    // a frame loop keeps its pace from the frame slots, and nothing the
    // devices send lands unseen between one frame's last look at the mouse
    // and the next frame's first. Later ones wait, longer each time.
    void empty_poll();

    // The cost of one mouse driver request.
    void mouse_request();

    // Whether the timer reading `value` must wait for the next tick: the
    // clock cannot move before its next tick, so a program reading it again
    // with nothing done in between waits for that tick.
    bool timer_must_tick(float value) const;
    // The program took `value` from the timer.
    void timer_read(float value);

private:
    void breathe();
    // Whether `frame` and the timer reading taken since the last frame
    // shown are that frame's picture and reading.
    bool shows_nothing_new(const Frame& frame) const;
    void keep_shown(const Frame& frame);
    void wait_for_the_clock();

    Machine& m_;
    bool dirty_ = false;   // the shown page differs from the last frame shown
    bool drawn_ = false;   // ... because something was drawn on it
    long last_slot_ = -1;  // frame slot of the last frame shown
    double idle_wait_ = 0;
    long outputs_ = 0, outputs_at_timer_ = -1, outputs_at_empty_poll_ = -1;
    long unlooked_ = 0;
    float last_timer_ = -1;
    // The last frame shown, kept when the timer was read before it, and
    // that reading.
    long timer_reads_ = 0, timer_reads_at_show_ = 0;
    bool shown_kept_ = false;
    float shown_timer_ = -1;
    int shown_width_ = 0, shown_height_ = 0;
    bool shown_text_ = false;
    std::array<Rgb, 16> shown_colours_{};
    std::vector<std::uint8_t> shown_pixels_;
};

}  // namespace svc
