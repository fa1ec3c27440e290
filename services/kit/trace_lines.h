// The run's trace as lines: each line the backend is given, with its time
// in front to the millisecond, and the speaker's entries among them, each
// at the time it starts ("0.250 tone 523 14", "1.000 rest 4"). The scripted
// runs write it; the desktop writes the same lines of a live run.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "kit/backend.h"

namespace svc {

// One line of the trace: "%.3f TEXT\n".
std::string trace_line(double at, std::string_view text);

class TraceLines {
public:
    // Receives every line, whole, in the trace's order.
    using Sink = std::function<void(const std::string& line)>;
    explicit TraceLines(Sink sink) : sink_(std::move(sink)) {}

    // A line at `now`, after the entries that started by then.
    void line(double now, std::string_view text);
    // A speaker entry, traced when its start is reached.
    void tone(const Tone& tone) { tones_.push_back(tone); }
    // The entries that started by `now` are traced, the rest never start.
    void silence(double now);
    // Traces the entries that started by `now`.
    void flush(double now);

private:
    Sink sink_;
    std::deque<Tone> tones_;
};

}  // namespace svc
