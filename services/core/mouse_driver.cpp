// The mouse driver's state and its status request.
#include "core/mouse_driver.h"

namespace svc {

void MouseDriver::moved(int x, int y) {
    x_ = x;
    y_ = y;
}

void MouseDriver::buttons_changed(int buttons) {
    int now = buttons & 7, pressed = now & ~buttons_, released = buttons_ & ~now;
    taps_ |= released & unseen_;
    taps_seen_ &= ~(released & unseen_);
    unseen_ = (unseen_ | pressed) & ~released;
    buttons_ = now;
}

void MouseDriver::status(double now, RegisterBlock& r) {
    // A press and release since the last request are a tap only when that
    // request was a short while ago; after a longer stretch they are gone.
    if (now - last_request_ >= watching_gap) taps_ &= taps_seen_;
    last_request_ = now;
    for (int b = 0; b < 3; ++b) {
        int bit = 1 << b;
        if (!(taps_ & bit)) continue;
        if (!(taps_seen_ & bit)) {
            taps_seen_ |= bit;
            tap_shown_at_[b] = now;
        } else if (now >= tap_shown_at_[b] + shortest_press) {
            taps_ &= ~bit;
        }
    }
    r.bx = std::uint16_t(buttons_ | taps_);
    unseen_ = 0;
    r.cx = std::uint16_t(x_);
    r.dx = std::uint16_t(y_);
}

}  // namespace svc
