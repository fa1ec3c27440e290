// The mouse driver: the button word and position it keeps from the
// devices' events, and its status request (interrupt 33h, AX = 3).
#pragma once

#include <cstdint>
#include <limits>

#include "services.h"

namespace svc {

class MouseDriver {
public:
    // A request shows the buttons as they are, with one exception, the tap:
    // a press and its release that both fall between the same two requests,
    // while the program is watching the mouse, that is when those two
    // requests are less than `watching_gap` apart. A tap shows as pressed to
    // the second of them and to every request less than `shortest_press`
    // after that one, then released: a program that compares two readings a
    // frame apart sees it come and go, and one that reads its registers in a
    // burst of requests sees it in all of them. A press and release in a
    // longer stretch without requests came while the program was busy
    // elsewhere and is not remembered.
    static constexpr double shortest_press = 0.008;
    // A program watching the mouse asks at least once a frame (1/60 s):
    // tarvel twice a frame, serpak and gindle eight times in a step of one
    // frame. Six frames allow for five frames shown late in a row; a program
    // that is not watching asks far less often (serpak's 64 steps without an
    // exit test take 1.07 s, gindle's five segments of key steps 5.3 s).
    static constexpr double watching_gap = 0.1;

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
    double last_request_ = -std::numeric_limits<double>::infinity();
};

}  // namespace svc
