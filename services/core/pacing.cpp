// The pacing rules of the services.
#include "core/pacing.h"

#include <algorithm>
#include <cmath>

namespace svc {

bool Pacing::output() {
    ++outputs_;
    // The count is not reset here, so from the 4096th output on the answer stays true until
    // looked() clears it.
    return ++unlooked_ >= outputs_between_looks;
}

bool Pacing::changed_shown() {
    pixels_changed_ = true;
    return recoloured();
}

bool Pacing::recoloured() {
    dirty_ = true;
    return output();
}

Rect Pacing::changed_part(const Frame& frame) const {
    // A palette write alone skips the compare and gives an empty part; a frame of another shape is
    // still compared.
    if (!pixels_changed_ && last_shown_.same_shape(frame)) return {};
    return last_shown_.changed_from(frame);
}

bool Pacing::drew_on_shown() {
    drawn_ = true;
    return changed_shown();
}

bool Pacing::shows_nothing_new(const Frame& frame, bool keys_waiting) {
    changed_known_ = false;
    // Cheap tests first: the pixel compare runs only if a newer timer reading gave the value the
    // last shown frame was drawn from.
    if (keys_waiting || !shown_after_timer_ || timer_reads_ == timer_reads_at_show_ || last_timer_ != shown_timer_)
        return false;
    // The compare's answer serves the frame's showing too.
    changed_ = changed_part(frame);
    // Holds for this very frame, so shown() must be given it before anything else is drawn.
    changed_known_ = true;
    if (!changed_.empty() || frame.colours != last_shown_.colours()) return false;
    dirty_ = drawn_ = pixels_changed_ = false;
    changed_known_ = false;
    // Only a frame drawn after the next timer reading is nothing new again.
    timer_reads_at_show_ = timer_reads_;
    return true;
}

double Pacing::clock_slot(double clock_moves_at, double now) {
    // The 1e-9 absorbs rounding at slot borders. With now 0.020 and a move at 0.055, slots 2 and 4
    // compete and 4 wins.
    double slot = std::max(std::ceil(clock_moves_at / frame_slot - 1e-9), std::floor(now / frame_slot + 1e-9) + 1);
    return slot * frame_slot;
}

double Pacing::slot_for(double now) {
    // At 0.020 this is slot 2, or 3 if 2 is already taken.
    last_slot_ = std::max(long(std::ceil(now / frame_slot - 1e-9)), last_slot_ + 1);
    return double(last_slot_) * frame_slot;
}

Frame Pacing::shown(const Frame& frame) {
    last_shown_.keep(frame, changed_known_ ? changed_ : changed_part(frame));
    dirty_ = drawn_ = pixels_changed_ = changed_known_ = false;
    // Only a frame drawn after a timer reading can be drawn again from it.
    shown_after_timer_ = timer_reads_ != timer_reads_at_show_;
    timer_reads_at_show_ = timer_reads_;
    shown_timer_ = last_timer_;
    return last_shown_.view();
}

double Pacing::empty_poll() {
    if (outputs_ != outputs_at_empty_poll_) {
        outputs_at_empty_poll_ = outputs_;
        idle_wait_ = 0;
        return 0;
    }
    // Successive empty polls give 0, 0.001, 0.002, 0.004 and so on to 0.064, then 0.1.
    idle_wait_ = idle_wait_ == 0 ? first_idle_wait : std::min(idle_wait_ * 2, longest_idle_wait);
    return idle_wait_;
}

bool Pacing::timer_must_tick(float value) const { return value == last_timer_ && outputs_ == outputs_at_timer_; }

void Pacing::timer_read(float value) {
    last_timer_ = value;
    outputs_at_timer_ = outputs_;
    ++timer_reads_;
}

}  // namespace svc
