// The least a backend can be: no window, no script, no sound. The services
// run on it at full speed, so tests and benchmarks measure only the services.
#pragma once

#include <algorithm>

#include "backend.h"

namespace svc {

class NullBackend final : public Backend {
public:
    // Virtual time moves only when the services wait, as on the scripted
    // backend, so clock readings and frame slots behave as in a real run.
    double now() override { return now_; }
    void wait_until(double t) override { now_ = std::max(now_, t); }
    bool next_input(InputEvent&) override { return false; }
    void show(const Frame& frame) override { shown_ += frame.width > 0; }
    void sound(const Tone&) override {}
    void silence() override {}
    void beep() override {}
    bool has_mouse() override { return true; }
    int video_memory_kib() override { return 256; }
    ClockOrigin clock_origin() override { return {1994, 3, 5, ((12 * 60L + 34) * 60 + 56) * 100 + 55}; }
    void trace(const std::string&) override {}
    void finish(int) override {}

    long frames_shown() const { return shown_; }

private:
    double now_ = 0;
    long shown_ = 0;
};

}  // namespace svc
