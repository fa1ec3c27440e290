// The frame shown ahead of its slot, for a backend on a real machine: a
// frame whose slot is the next one goes out at once when nothing was shown
// in the current slot, so a key's picture and tone do not wait for the
// slot's start, and the backend's time stands at that slot's start until
// its own clock reaches it. At most one frame a slot still goes out, so a
// frame loop keeps the slots' pace.
//
// The screen a program clears before its first picture is no picture: while
// only black frames have been shown, the last of them holds no slot, and the
// frame due in the slot after its own goes out at once as well (when the
// black one was due within a slot of now, so the time never stands more
// than two slots ahead). A program's first picture then reaches the window
// as soon as it is drawn, not a slot or two after the cleared screen that
// took the first slot. The slots themselves, which the program's time and
// its scripted runs follow, are as before.
#pragma once

#include <algorithm>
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
        // The frame after a black one, due in the slot after that one's,
        // while the black one was due within a slot of now: so never more
        // than two slots ahead.
        bool after_blank =
            blank_ && t <= blank_due_ + frame_slot + 1e-9 && blank_due_ <= own + frame_slot + 1e-9;
        if (!after_blank && (slot <= shown_slot_ || t > double(slot + 1) * frame_slot + 1e-9)) return false;
        if (t > ahead_to_) ahead_to_ = t;
        due_ = t;
        return true;
    }

    // `frame` was shown at the backend's own time `own`.
    void shown(double own, const Frame& frame) {
        shown_slot_ = long(std::floor(own / frame_slot));
        blank_ = blank_ && all_black(frame);
        blank_due_ = std::max(due_, own);
    }

    // Whether every pixel of `frame` shows black (a text screen counts as
    // a picture).
    static bool all_black(const Frame& frame) {
        if (frame.text_mode) return false;
        bool black[16];
        for (int i = 0; i < 16; ++i) black[i] = frame.colours[std::size_t(i)] == Rgb{};
        return std::all_of(frame.pixels.begin(), frame.pixels.end(), [&](std::uint8_t p) { return black[p & 15]; });
    }

private:
    std::atomic<double> ahead_to_{0};
    long shown_slot_ = -1;  // the slot of the own time the last frame was shown in
    double due_ = 0;        // the slot start the last frame let out was due at
    bool blank_ = true;     // only black frames have been shown
    double blank_due_ = 0;  // ... the last of them due at this slot start
};

}  // namespace svc
