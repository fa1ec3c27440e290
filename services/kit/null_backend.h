// The least a backend can be: no window, no script, no sound. The services
// run on it at full speed, so tests and benchmarks measure only the services.
// Tests derive from it and override only the calls they watch.
#pragma once

#include "kit/backend.h"

namespace svc {

class NullBackend : public Backend {
public:
    // Virtual time moves only when the services wait, as on the scripted
    // backend, so clock readings and frame slots behave as in a real run.
    double now() override;
    void wait_until(double t) override;
    void wait_for_frame(double t) override;
    bool next_input(InputEvent&) override;
    void show(const Frame& frame) override;
    void sound(const Tone&) override;
    void silence() override;
    void beep() override;
    bool has_mouse() override;
    int video_memory_kib() override;
    DosTime clock_origin() override;
    // The origin moved on by now(), as on virtual time, in whole ticks.
    DosTime read_clock() override;
    double clock_moves_at() override;
    void trace(const std::string&) override;
    // True: a test that derives from it and watches trace() is given
    // every line.
    bool tracing() const override;
    void finish(int) override;

    // What the machine finds: a mouse, 256 KiB, the clock at 1994-03-05
    // 12:34:56.55. A test sets them before the run.
    bool mouse = true;
    int video_kib = 256;
    DosTime origin{1994, 3, 5, ((12 * 60L + 34) * 60 + 56) * 100 + 55};

protected:
    double now_ = 0;
};

}  // namespace svc
