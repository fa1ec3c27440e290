// Where the desktop's time comes from: a monotonic clock for pacing, waits
// and tone placement, and the system's local date and time of day. A seam,
// so that a test can hand the backend a clock of its own.
#pragma once

#include <memory>

#include "kit/backend.h"

namespace svc::desktop {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Seconds on a clock that never goes back, from an origin of its own.
    virtual double monotonic() = 0;
    // The local date and time of day now.
    virtual DosTime local_time() = 0;
    // The local time of day now in seconds since midnight, to the fraction
    // of a second where the source knows it (else to the hundredth).
    virtual double local_seconds() { return double(local_time().hundredths) / 100; }
};

// The system's clocks.
std::unique_ptr<TimeSource> system_time();

// The DOS clock from the local date and time `time` gives now: read on
// every call, so it follows the system's clock through a daylight-saving
// change, a clock that was set and a suspend, moving in whole ticks.
DosTime dos_clock(TimeSource& time);

}  // namespace svc::desktop
