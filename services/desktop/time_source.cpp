// The system's clocks as a time source.
#include "desktop/time_source.h"

#include <chrono>

namespace svc::desktop {

namespace {

// Keeps no state: each call reads the system's clocks afresh.
class SystemTime final : public TimeSource {
public:
    double monotonic() override {
        // The count is converted to double seconds, so the fraction survives: 1500 ms gives 1.5.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    DosTime local_time() override { return local_time_now(); }
    // Overrides the base's fallback, which is no finer than a hundredth.
    double local_seconds() override { return local_seconds_now(); }
};

}  // namespace

std::unique_ptr<TimeSource> system_time() { return std::make_unique<SystemTime>(); }

DosTime dos_clock(TimeSource& time) { return dos_clock_at(time.local_time()); }

}  // namespace svc::desktop
