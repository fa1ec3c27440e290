// Test support: a backend without window, script or sound that keeps what
// the services send it (tones, silences, shown frames) and what the machine
// holds when the run finishes, so a test can count them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/machine.h"
#include "kit/null_backend.h"

namespace counting {

class CountingBackend final : public svc::NullBackend {
public:
    CountingBackend() {
        mouse = false;
        origin = {1994, 3, 5, 0};
    }
    void show(const svc::Frame& frame) override {
        ++frames_shown;
        last_frame_text_mode = frame.text_mode;
    }
    void sound(const svc::Tone& tone) override { tones.push_back(tone); }
    void silence() override {
        ++silences;
        tones_before_silence = tones.size();
    }
    void trace(const std::string& line) override { lines.push_back(line); }
    bool tracing() const override { return keeps_lines; }
    void finish(int status) override {
        finished_status = status;
        mode_at_finish = svc::machine().raster.mode();
    }

    bool keeps_lines = true;  // what tracing() says
    std::vector<std::string> lines;
    std::vector<svc::Tone> tones;
    int silences = 0;
    std::size_t tones_before_silence = 0;
    long frames_shown = 0;
    bool last_frame_text_mode = false;
    int finished_status = -1;
    int mode_at_finish = -1;
};

}  // namespace counting
