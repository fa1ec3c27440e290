// The page's trace: the run's trace in the lines of the native runs
// (kit/trace_line.h), the speaker's entries placed among the other lines at
// their starts, so the page's order is the native one; each line goes to
// what the page says the program shows (describe.js) and, under ?trace, to
// the console and window.sestica.trace as it comes.
#pragma once

#include <string_view>

#include "kit/backend.h"
#include "kit/trace_line.h"

namespace svc::web {

class PageTrace {
public:
    // Traces into the page, which reads what the program shows from every
    // line; `kept` (?trace), it also keeps the last `window` lines and logs
    // them all.
    PageTrace(bool kept, int window);

    // A line at `now`, after the entries that started by then. The
    // backend's trace() and beep() give them.
    void line(double now, std::string_view text) { lines_.line(now, text); }
    // A speaker entry, traced when its start is reached. The backend's
    // sound() gives each.
    void tone(const Tone& tone) { lines_.tone(tone); }
    // End program's silence at `now`: the entries that started by then are
    // traced, the rest never start.
    void silence(double now) { lines_.silence(now); }
    // The entries that started by `now` are traced. The backend calls it
    // after each wait, so that they reach the console as they start, not
    // at the next line, and at the end of the run.
    void flush(double now) { lines_.flush(now); }

private:
    TraceLines lines_;
};

}  // namespace svc::web
