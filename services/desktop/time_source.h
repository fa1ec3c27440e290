// Where the desktop's time comes from: a monotonic clock for pacing, waits
// and tone placement, and the system's local date and time of day. A seam,
// so that a test can hand the backend a clock of its own.
#pragma once

#include <memory>

#include "backend.h"

namespace svc::desktop {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Seconds on a clock that never goes back, from an origin of its own.
    virtual double monotonic() = 0;
    // The local date and time of day now.
    virtual ClockOrigin local_time() = 0;
};

// The system's clocks.
std::unique_ptr<TimeSource> system_time();

}  // namespace svc::desktop
