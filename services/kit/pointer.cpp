// The pointer filter's rules.
#include "kit/pointer.h"

namespace svc {

// Sorts pointer and button events into those a driver would report and those to drop, which come
// back as nullopt. The settle and focus calls record when the window changed, and motion and
// button judge later events against those times. A change must therefore be passed in before the
// events it causes, with all times from one clock.
void PointerFilter::settle(double now, int x, int y) {
    settle_time_ = now;
    settling_ = true;
    baseline_x_ = x;
    baseline_y_ = y;
    baseline_valid_ = true;
}

void PointerFilter::settle(double now) {
    settle_time_ = now;
    settling_ = true;
}

void PointerFilter::focus(bool gained, double now) {
    focused_ = gained;
    if (gained) focus_time_ = now;
    // Held buttons stay held until their release, which the window still
    // receives after losing the focus.
}

std::optional<Pixel> PointerFilter::motion(double now, int x, int y, Pixel pixel) {
    bool first_after_change = settling_ && now - settle_time_ < settle_window;
    // Any motion clears this, even a late one, so one settle drops at most one motion by time.
    settling_ = false;
    bool at_baseline = baseline_valid_ && x == baseline_x_ && y == baseline_y_;
    baseline_x_ = x;
    baseline_y_ = y;
    baseline_valid_ = true;
    if (first_after_change || at_baseline) return std::nullopt;
    if (reported_valid_ && pixel == reported_) return std::nullopt;
    reported_ = pixel;
    reported_valid_ = true;
    return pixel;
}

std::optional<int> PointerFilter::button(double now, int bit, bool down, bool touch) {
    if (down) {
        if (!touch && (!focused_ || now - focus_time_ < focus_click_window)) {
            // Remembered by bit, so the matching release is dropped too, however late it comes.
            swallowed_ |= bit;
            return std::nullopt;
        }
        if (buttons_ & bit) return std::nullopt;
        buttons_ |= bit;
    } else {
        if (swallowed_ & bit) {
            swallowed_ &= ~bit;
            return std::nullopt;
        }
        if (!(buttons_ & bit)) return std::nullopt;
        buttons_ &= ~bit;
    }
    return buttons_;
}

}  // namespace svc
