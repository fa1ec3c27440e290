// The replay of a script on a live clock.
#include "scripted/script_replay.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "kit/forwarding_backend.h"

namespace svc {

namespace {

// What a replay allows after its last event, as a scripted run does.
constexpr double quiet_limit = 600;

// What the replay changes of its live backend: the input is the script's
// (the backend's own dropped, but for a quit), released at its times; the
// machine is the script's (mouse, display memory, clock); the run ends at
// the script's stop or its time limit.
class ReplayingBackend final : public ForwardingBackend {
public:
    ReplayingBackend(std::unique_ptr<Backend> inner, Script script)
        : ForwardingBackend(std::move(inner)), script_(std::move(script)) {
        deadline_ = (script_.events.empty() ? 0 : script_.events.back().time) + quiet_limit;
    }

    void wait_until(double t) override {
        for (;;) {
            release();
            if (!input_.empty()) return;
            double now = inner().now();
            if (now >= deadline_) {
                inner().trace("timeout");
                std::fprintf(stderr, "replay: the program did not end within %.0f s after the last event\n",
                             quiet_limit);
                throw RunStopped{status_time_limit};
            }
            if (now >= t) return;
            inner().wait_until(std::min(t, next_time()));
        }
    }

    // The frame's wait is the live backend's own, which may show the frame
    // at once, unless a script event or the time limit falls before the
    // frame's slot: then it is a wait as any, which returns at the event.
    void wait_for_frame(double t) override {
        release();
        if (input_.empty() && next_time() > t) {
            inner().wait_for_frame(t);
            return;
        }
        wait_until(t);
    }

    bool next_input(InputEvent& event) override {
        release();
        if (input_.empty()) return false;
        Queued& q = input_.front();
        if (q.typing) {
            event = InputEvent{};
            event.key.assign(1, q.typing->text[q.typed++]);
            if (q.typed == q.typing->text.size()) input_.pop_front();
            return true;
        }
        event = std::move(q.event);
        input_.pop_front();
        return true;
    }

    bool has_mouse() override { return script_.mouse; }
    int video_memory_kib() override { return script_.video_memory_kib; }
    DosTime clock_origin() override { return script_.origin; }
    // The script's clock runs on the live one's time, in whole ticks.
    DosTime read_clock() override { return clock_at(script_.origin, inner().now()); }
    double clock_moves_at() override { return next_tick_after(inner().now()); }

private:
    // The next script event's time, or the time limit after the last.
    double next_time() const { return next_ < script_.events.size() ? script_.events[next_].time : deadline_; }

    struct Queued {
        InputEvent event;
        const ScriptEvent* typing = nullptr;
        std::size_t typed = 0;
    };

    // The script's events due by now, each time's together, and inner's
    // own input dropped (a quit kept).
    void release() {
        InputEvent own;
        while (inner().next_input(own))
            if (own.kind == InputEvent::Kind::quit) input_.push_back({own});
        double now = inner().now();
        while (next_ < script_.events.size() && script_.events[next_].time <= now) {
            double at = script_.events[next_].time;
            while (next_ < script_.events.size() && script_.events[next_].time == at) apply(script_.events[next_++]);
            if (!input_.empty()) return;
        }
    }

    void apply(const ScriptEvent& e) {
        InputEvent in;
        switch (e.kind) {
        case ScriptEvent::Kind::key:
            in.kind = InputEvent::Kind::key;
            in.key = e.text;
            input_.push_back({in});
            break;
        case ScriptEvent::Kind::type: input_.push_back({in, &e}); break;
        case ScriptEvent::Kind::move:
            in.kind = InputEvent::Kind::mouse_move;
            in.x = e.x;
            in.y = e.y;
            input_.push_back({in});
            break;
        case ScriptEvent::Kind::press:
        case ScriptEvent::Kind::release:
            buttons_ = e.kind == ScriptEvent::Kind::press ? buttons_ | e.button : buttons_ & ~e.button;
            in.kind = InputEvent::Kind::mouse_buttons;
            in.buttons = buttons_;
            input_.push_back({in});
            break;
        case ScriptEvent::Kind::snap: break;
        case ScriptEvent::Kind::stop:
            inner().trace("stop");
            throw RunStopped{status_ended};
        }
    }

    Script script_;
    double deadline_ = quiet_limit;
    std::size_t next_ = 0;
    std::deque<Queued> input_;
    int buttons_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_replaying_backend(std::unique_ptr<Backend> inner, Script script) {
    return std::make_unique<ReplayingBackend>(std::move(inner), std::move(script));
}

}  // namespace svc
