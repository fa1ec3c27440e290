// The pacing rules of the services.
#include "core/pacing.h"

#include <algorithm>
#include <cmath>

#include "core/machine.h"

namespace svc {

void Pacing::output() {
    ++outputs_;
    if (++unlooked_ >= outputs_between_looks) breathe();
}

void Pacing::changed_shown() {
    dirty_ = true;
    output();
}

void Pacing::drew_on_shown() {
    drawn_ = true;
    changed_shown();
}

void Pacing::look() {
    if (!dirty_) return;
    Backend& b = m_.backend;
    // With slots of 1/60 s, a time of 0.040 s is 2.4 slots, so slot 3 is due at 0.050 s; if slot 3
    // has been used, slot 4 is taken. The 1e-9 keeps rounding noise on a slot boundary from
    // costing a whole extra slot.
    long slot = std::max(long(std::ceil(b.now() / frame_slot - 1e-9)), last_slot_ + 1);
    double due = double(slot) * frame_slot;
    while (b.now() < due) {
        b.wait_for_frame(due);
        m_.take_input();
    }
    last_slot_ = slot;
    dirty_ = drawn_ = false;
    b.show(m_.raster.frame());
}

void Pacing::before_shown_change() {
    if (drawn_) look();
}

void Pacing::breathe() {
    look();
    m_.backend.wait_until(m_.backend.now() + first_idle_wait);
    // Taking input resets unlooked_, without which every later output would wait again; look()
    // alone takes none when the picture is unchanged.
    m_.take_input();
}

void Pacing::empty_poll() {
    if (outputs_ != outputs_at_empty_poll_) {
        outputs_at_empty_poll_ = outputs_;
        idle_wait_ = 0;
        return;
    }
    // Waits run 1, 2, 4 and so on to 64 ms, then stay at 100 ms.
    idle_wait_ = idle_wait_ == 0 ? first_idle_wait : std::min(idle_wait_ * 2, longest_idle_wait);
    m_.backend.wait_until(m_.backend.now() + idle_wait_);
    m_.take_input();
}

void Pacing::mouse_request() {
    look();
    m_.backend.wait_until(m_.backend.now() + mouse_request_time);
    m_.take_input();
}

bool Pacing::timer_must_tick(float value) const { return value == last_timer_ && outputs_ == outputs_at_timer_; }

void Pacing::timer_read(float value) {
    last_timer_ = value;
    outputs_at_timer_ = outputs_;
}

}  // namespace svc
