// The frame shown ahead of its slot, for a backend on a real machine: a
// frame whose slot is the next one goes out at once when nothing was shown
// in the current slot, so a key's picture and tone do not wait for the
// slot's start, and the backend's time stands at that slot's start until
// its own clock reaches it. At most one frame a slot still goes out, so a
// frame loop keeps the slots' pace.
#pragma once

#include <atomic>
#include <cmath>

#include "kit/backend.h"

namespace svc {

class FrameAhead {
public:
    // The backend's time, from its own clock's `own`: that, or the start of
    // the slot a frame was shown ahead of. Read from any thread.
    double now(double own) const { return std::max(own, ahead_to_.load()); }

    // Whether the frame due at the slot start `t` goes out at once, at the
    // backend's own time `own`; if it does, the time stands at `t`.
    bool goes_now(double own, double t) {
        long slot = long(std::floor(own / frame_slot));
        if (slot <= shown_slot_ || t > double(slot + 1) * frame_slot + 1e-9) return false;
        if (t > ahead_to_) ahead_to_ = t;
        return true;
    }

    // A frame was shown at the backend's own time `own`.
    void shown(double own) { shown_slot_ = long(std::floor(own / frame_slot)); }

private:
    std::atomic<double> ahead_to_{0};
    long shown_slot_ = -1;  // the slot of the own time the last frame was shown in
};

}  // namespace svc
