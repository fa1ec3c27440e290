// The trace's lines that a backend writes of its own: the time in front of
// every line, and the speaker's entries among them, each at the time it
// starts ("0.250 tone 523 14", "1.000 rest 4"). The scripted run's trace
// file, the desktop's live trace and the page's console trace write them
// alike.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "kit/backend.h"

namespace svc {

// "0.123 TEXT": a line with the backend time it came at, to the millisecond.
std::string timed_line(double at, std::string_view text);

// A speaker entry as traced when it starts: "tone HZ UNITS", or "rest UNITS".
std::string tone_line(const Tone& tone);

// The run's trace as lines ending in a newline, the speaker's entries
// placed among them at their starts.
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
