// The null backend's calls: time moved only by waits, nothing shown or heard.
#include "kit/null_backend.h"

#include <algorithm>

namespace svc {

// Answers the backend calls from a few fields, and since wait_for_frame goes through wait_until,
// and read_clock through clock_origin and now, overriding one of these changes its dependants too.
double NullBackend::now() { return now_; }
// The maximum keeps time from going back when `t` has already passed.
void NullBackend::wait_until(double t) { now_ = std::max(now_, t); }

void NullBackend::wait_for_frame(double t) { wait_until(t); }
bool NullBackend::next_input(InputEvent&) { return false; }
void NullBackend::show(const Frame& frame) { shown_ += frame.width > 0; }
void NullBackend::sound(const Tone&) {}
void NullBackend::silence() {}
void NullBackend::beep() {}
bool NullBackend::has_mouse() { return mouse; }
int NullBackend::video_memory_kib() { return video_kib; }
ClockOrigin NullBackend::clock_origin() { return origin; }
ClockOrigin NullBackend::read_clock() { return clock_at(clock_origin(), now()); }
void NullBackend::trace(const std::string&) {}
void NullBackend::finish(int) {}

}  // namespace svc
