// The base of a backend that wraps another (the session recorder, the
// replay on a live clock, the fuzz checker, tests' fakes): every call of
// the contract forwarded to the backend inside, so that a wrapper overrides
// only the calls it changes. A call added to the contract is added here
// once, and every wrapper forwards it.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "kit/backend.h"

namespace svc {

class ForwardingBackend : public Backend {
public:
    explicit ForwardingBackend(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}

    double now() override { return inner_->now(); }
    void wait_until(double t) override { inner_->wait_until(t); }
    void wait_for_frame(double t) override { inner_->wait_for_frame(t); }
    bool next_input(InputEvent& event) override { return inner_->next_input(event); }
    void show(const Frame& frame) override { inner_->show(frame); }
    void sound(const Tone& tone) override { inner_->sound(tone); }
    void silence() override { inner_->silence(); }
    void beep() override { inner_->beep(); }
    bool has_mouse() override { return inner_->has_mouse(); }
    int video_memory_kib() override { return inner_->video_memory_kib(); }
    DosTime clock_origin() override { return inner_->clock_origin(); }
    DosTime read_clock() override { return inner_->read_clock(); }
    double clock_moves_at() override { return inner_->clock_moves_at(); }
    void trace(const std::string& line) override { inner_->trace(line); }
    bool tracing() const override { return inner_->tracing(); }
    void finish(int status) override { inner_->finish(status); }

protected:
    // The backend inside.
    Backend& inner() { return *inner_; }
    const Backend& inner() const { return *inner_; }

private:
    std::unique_ptr<Backend> inner_;
};

}  // namespace svc
