// The trace's own lines.
#include "kit/trace_line.h"

#include <cstdio>

namespace svc {

// Merges text lines and speaker entries into one trace: tones wait in tones_ until flush() reaches
// their starts, and line() and silence() flush first.
std::string timed_line(double at, std::string_view text) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", at);
    std::string out = time;
    out += text;
    return out;
}

std::string tone_line(const Tone& tone) {
    if (tone.hz == 0) return "rest " + std::to_string(tone.units);
    return "tone " + std::to_string(tone.hz) + " " + std::to_string(tone.units);
}

void TraceLines::line(double now, std::string_view text) {
    flush(now);
    sink_(timed_line(now, text) + '\n');
}

void TraceLines::silence(double now) {
    flush(now);
    tones_.clear();
}

void TraceLines::flush(double now) {
    // Stops at the first tone still to come, so tones must be queued by start; 1e-9 absorbs
    // rounding when start and now should be equal.
    while (!tones_.empty() && tones_.front().start <= now + 1e-9) {
        Tone t = tones_.front();
        tones_.pop_front();
        sink_(timed_line(t.start, tone_line(t)) + '\n');
    }
}

}  // namespace svc
