// The pacing rules of the services.
#include "core/pacing.h"

#include <algorithm>
#include <cmath>

#include "core/machine.h"
#include "kit/scaler.h"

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
    Frame frame = m_.raster.frame();
    if (m_.keys.empty() && shows_nothing_new(frame)) {
        dirty_ = drawn_ = false;
        wait_for_the_clock();
        return;
    }
    long slot = std::max(long(std::ceil(b.now() / frame_slot - 1e-9)), last_slot_ + 1);
    double due = double(slot) * frame_slot;
    while (b.now() < due) {
        b.wait_for_frame(due);
        m_.take_input();
    }
    last_slot_ = slot;
    dirty_ = drawn_ = false;
    keep_shown(frame);
    b.show(frame);
}

bool Pacing::shows_nothing_new(const Frame& f) const {
    return shown_kept_ && timer_reads_ != timer_reads_at_show_ && last_timer_ == shown_timer_ &&
           f.width == shown_width_ && f.height == shown_height_ && f.text_mode == shown_text_ &&
           f.colours == shown_colours_ &&
           same_pixels(f.pixels, shown_pixels_);
}

void Pacing::keep_shown(const Frame& f) {
    // Only a frame drawn after a timer reading can be drawn again from it.
    shown_kept_ = timer_reads_ != timer_reads_at_show_;
    timer_reads_at_show_ = timer_reads_;
    if (!shown_kept_) return;
    shown_timer_ = last_timer_;
    shown_width_ = f.width;
    shown_height_ = f.height;
    shown_text_ = f.text_mode;
    shown_colours_ = f.colours;
    shown_pixels_.assign(f.pixels.begin(), f.pixels.end());
}

void Pacing::wait_for_the_clock() {
    Backend& b = m_.backend;
    // Only a frame drawn after the next timer reading is nothing new again.
    timer_reads_at_show_ = timer_reads_;
    // The first slot at or after the clock's move, and never this one: a
    // real clock that has not moved on by the time it said is waited for
    // to the next slot, the wait never none.
    double slot = std::max(std::ceil(b.clock_moves_at() / frame_slot - 1e-9),
                           std::floor(b.now() / frame_slot + 1e-9) + 1);
    double due = slot * frame_slot;
    b.wait_until(due);
    m_.take_input();
}

void Pacing::before_shown_change() {
    if (drawn_) look();
}

void Pacing::breathe() {
    look();
    m_.backend.wait_until(m_.backend.now() + first_idle_wait);
    m_.take_input();
}

void Pacing::empty_poll() {
    if (outputs_ != outputs_at_empty_poll_) {
        outputs_at_empty_poll_ = outputs_;
        idle_wait_ = 0;
        return;
    }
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
    ++timer_reads_;
}

}  // namespace svc
