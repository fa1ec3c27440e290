// How time moves as on the PC, decided here and done by the machine: when
// a changed picture is shown, how long a poll that finds nothing waits,
// what a mouse request and a second timer reading cost. Pacing holds no
// machine and calls no backend: it keeps its counts and the frame last
// shown, and answers what the machine's one step (Machine::look) is to do.
#pragma once

#include "kit/backend.h"
#include "kit/kept_frame.h"

namespace svc {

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

    // Any output of the program (drawing, a key taken, a tune); true when
    // the machine must look at the world now, for the program has not
    // looked for outputs_between_looks outputs.
    [[nodiscard]] bool output();
    // Something on the shown page changed (a mode set) ...
    [[nodiscard]] bool changed_shown();
    // ... or was drawn there (drawing, a copy) ...
    [[nodiscard]] bool drew_on_shown();
    // ... or only its colours changed (a palette write): its pixels are
    // those of the frame last shown, and no compare is needed to know it.
    [[nodiscard]] bool recoloured();

    // Whether the shown page differs from the frame last shown: a look
    // then shows it.
    bool picture_changed() const { return dirty_; }
    // Whether that is because something was drawn there: before a palette
    // write or a copy onto the shown page, it is shown first, in the
    // colours it was drawn in.
    bool drawn_unshown() const { return drawn_; }

    // At a look, with the shown page changed: whether `frame` shows nothing
    // new, and the look waits for the clock instead of showing it.
    //
    // A picture drawn again as it was last shown, from the same timer
    // reading, shows nothing new: a program that draws the time cannot
    // draw anything else before the clock moves on. It is not shown, and
    // the look waits for clock_slot(): the first frame slot at or after
    // the clock's next move, or for input. A clock then draws one or two
    // frames a tick, not one every slot. Keys already in the buffer
    // (`keys_waiting`) are input still to be taken: with any there, the
    // frame keeps its slot.
    bool shows_nothing_new(const Frame& frame, bool keys_waiting);
    // The start of the slot the look waits for when the picture showed
    // nothing new: the first at or after `clock_moves_at`, and never the
    // slot of `now` (a real clock that has not moved on by the time it
    // said is waited for to the next slot, the wait never none).
    static double clock_slot(double clock_moves_at, double now);

    // The start of the frame slot a changed picture goes out in, when the
    // time is `now`: the next free slot, at most one frame a slot. The slot
    // is taken.
    double slot_for(double now);
    // The changed picture `frame` goes out: kept as the frame last shown,
    // whose view (valid until the next shown()) is what the backend is
    // handed, with the part that changed.
    Frame shown(const Frame& frame);

    // The input has been taken: the program looked at the world.
    void looked() { unlooked_ = 0; }

    // A key poll that found nothing: the seconds it waits. The first after
    // output returns at once (0): a frame loop keeps its pace from the
    // frame slots, and nothing the devices send lands unseen between one
    // frame's last look at the mouse and the next frame's first. Later ones
    // wait, longer each time.
    double empty_poll();

    // Whether the timer reading `value` must wait for the next tick: the
    // clock cannot move before its next tick, so a program reading it again
    // with nothing done in between waits for that tick.
    bool timer_must_tick(float value) const;
    // The program took `value` from the timer.
    void timer_read(float value);

private:
    // The part of `frame` that changed from the frame last shown.
    Rect changed_part(const Frame& frame) const;

    bool dirty_ = false;   // the shown page differs from the last frame shown
    bool drawn_ = false;   // ... because something was drawn on it
    bool pixels_changed_ = false;  // ... in its pixels, not only its colours
    long last_slot_ = -1;  // frame slot of the last frame shown
    double idle_wait_ = 0;
    long outputs_ = 0, outputs_at_timer_ = -1, outputs_at_empty_poll_ = -1;
    long unlooked_ = 0;
    float last_timer_ = -1;
    // The frame last shown; whether it was drawn after a timer reading,
    // and that reading; the part a look found changed from it.
    KeptFrame last_shown_;
    long timer_reads_ = 0, timer_reads_at_show_ = 0;
    bool shown_after_timer_ = false;
    float shown_timer_ = -1;
    bool changed_known_ = false;
    Rect changed_;
};

}  // namespace svc
