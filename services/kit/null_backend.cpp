// The null backend's calls: time moved only by waits, nothing shown or heard.
#include "kit/null_backend.h"

#include <algorithm>

namespace svc {

// Time here is a single number that the waits raise and the clock calls read, so a run goes as
// fast as its caller computes.
double NullBackend::now() { return now_; }
// A wait for a time already past leaves the clock unchanged: at 5.0, waiting for 3.0 keeps 5.0.
void NullBackend::wait_until(double t) { now_ = std::max(now_, t); }

void NullBackend::wait_for_frame(double t) { wait_until(t); }
bool NullBackend::next_input(InputEvent&) { return false; }
void NullBackend::show(const Frame&) {}
void NullBackend::sound(const Tone&) {}
void NullBackend::silence() {}
void NullBackend::beep() {}
bool NullBackend::has_mouse() { return mouse; }
int NullBackend::video_memory_kib() { return video_kib; }
DosTime NullBackend::clock_origin() { return origin; }
// Both calls are virtual, so overriding either one in a derived class changes this reading too.
DosTime NullBackend::read_clock() { return clock_at(clock_origin(), now()); }
double NullBackend::clock_moves_at() { return next_tick_after(now()); }
void NullBackend::trace(const std::string&) {}
bool NullBackend::tracing() const { return true; }
void NullBackend::finish(int) {}

}  // namespace svc
