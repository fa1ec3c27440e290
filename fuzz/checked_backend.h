// The fuzz checker of the backend contract: a wrapper that checks every
// call a run makes on its way to the backend inside, and ends the run as a
// finding (fuzz_support::require) where a promise is broken: time never
// goes back, frames come at most one a frame slot with colour numbers
// 0..15, tones arrive in order and never overlap, trace lines are one line.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "kit/forwarding_backend.h"

namespace fuzz_support {

class CheckedBackend final : public svc::ForwardingBackend {
public:
    explicit CheckedBackend(std::unique_ptr<svc::Backend> inner) : ForwardingBackend(std::move(inner)) {}

    double now() override {
        double t = inner().now();
        require(std::isfinite(t) && t >= last_now_, "time went back");
        last_now_ = t;
        return t;
    }
    void wait_until(double t) override {
        require(std::isfinite(t), "a wait for no time");
        inner().wait_until(t);
        (void)now();
    }
    void wait_for_frame(double t) override {
        require(std::isfinite(t), "a wait for no time");
        inner().wait_for_frame(t);
        (void)now();
    }
    void show(const svc::Frame& f) override {
        double t = now();
        require(t >= last_show_ + svc::frame_slot - 1e-9, "two frames in one frame slot");
        last_show_ = t;
        require(f.width == 640 && (f.height == 350 || f.height == 400 || f.height == 480), "a frame of no mode");
        require(f.pixels.size() == std::size_t(f.width) * std::size_t(f.height), "a frame of the wrong size");
        require(f.changed.x >= 0 && f.changed.y >= 0 && f.changed.w >= 0 && f.changed.h >= 0 &&
                    f.changed.x + f.changed.w <= f.width && f.changed.y + f.changed.h <= f.height,
                "a changed part outside the frame");
        for (std::size_t i = 0; i < f.pixels.size(); i += 97) require(f.pixels[i] <= 15, "a pixel outside 0..15");
        for (const svc::Rgb& c : f.colours) require(c.r <= 63 && c.g <= 63 && c.b <= 63, "a colour beyond 0..63");
        inner().show(f);
    }
    void sound(const svc::Tone& tone) override {
        require(tone.units >= 1 && tone.hz >= 0 && tone.hz <= 2 * 7902, "a tone of no length or pitch");
        require(tone.start >= last_tone_end_ - 1e-9, "a tone that overlaps the one before");
        require(tone.start >= now() - 1e-9, "a tone queued in the past");
        last_tone_end_ = tone.end();
        inner().sound(tone);
    }
    double clock_moves_at() override {
        double t = inner().clock_moves_at();
        require(std::isfinite(t) && t > now(), "a clock that moves on at no later time");
        return t;
    }
    void trace(const std::string& line) override {
        require(!line.empty() && line.find('\n') == std::string::npos, "a trace line that is not one line");
        inner().trace(line);
    }

private:
    double last_now_ = 0;
    double last_show_ = -1;
    double last_tone_end_ = 0;
};

}  // namespace fuzz_support
