// Trace lines and the speaker's entries among them.
#include "kit/trace_lines.h"

#include <cstdio>

namespace svc {

// Formats trace lines and puts speaker entries among them, holding each tone until a call's time
// reaches its start.
std::string trace_line(double at, std::string_view text) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", at);
    std::string out(time);
    out.append(text);
    out += '\n';
    return out;
}

void TraceLines::line(double now, std::string_view text) {
    flush(now);
    sink_(trace_line(now, text));
}

void TraceLines::silence(double now) {
    flush(now);
    // Runs after the flush, so only tones that have not started are lost.
    tones_.clear();
}

void TraceLines::flush(double now) {
    while (!tones_.empty() && tones_.front().start <= now + 1e-9) {
        Tone t = tones_.front();
        tones_.pop_front();
        // The entry carries its own start, not now, so a late flush still gives the right time; a
        // pitch of 0 is a rest.
        sink_(trace_line(t.start, t.hz ? "tone " + std::to_string(t.hz) + " " + std::to_string(t.units)
                                       : "rest " + std::to_string(t.units)));
    }
}

}  // namespace svc
