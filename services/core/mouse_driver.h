// The mouse driver: the button word and position it keeps from the
// devices' events, and its status request (interrupt 33h, AX = 3).
#pragma once

#include <cstdint>

#include "services.h"

namespace svc {

class MouseDriver {
public:
    // Every press shows to at least one status request. A tap (a press
    // released before any request saw it) shows as pressed to the first
    // request after it and to every request less than `shortest_press`
    // after that one, then released: a program that compares two readings
    // a frame apart sees it come and go, and one that reads its registers
    // in a burst of requests sees it in all of them.
    static constexpr double shortest_press = 0.008;

    // The pointer went to driver position (x, y).
    void moved(int x, int y);
    // The buttons are now `buttons` (bit 0 left, bit 1 right, bit 2 middle).
    void buttons_changed(int buttons);
    // The status request at backend time `now`: BX the buttons, CX and DX
    // the position.
    void status(double now, RegisterBlock& registers);

private:
    int x_ = 0, y_ = 0, buttons_ = 0;
    int unseen_ = 0;      // pressed since the last request
    int taps_ = 0;        // released unseen, still to be shown
    int taps_seen_ = 0;   // of those, shown to a request already
    double tap_shown_at_[3] = {0, 0, 0};
};

}  // namespace svc
