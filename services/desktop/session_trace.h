// SESTICA_TRACE on the desktop: the live run's trace in the scripted runs'
// lines (kit/trace_line.h), each with the backend time it came at, the
// speaker's entries at their starts; written as it comes.
#pragma once

#include <string>

#include "kit/backend.h"
#include "kit/trace_line.h"
#include "files/safe_file.h"

namespace svc::desktop {

class SessionTrace {
public:
    // Opens `path` as a scripted trace is opened. Throws std::runtime_error
    // when it cannot be written.
    SessionTrace(std::string name, const std::string& path);

    void line(double now, const std::string& text) { lines_.line(now, text); }
    void tone(const Tone& tone) { lines_.tone(tone); }
    void silence(double now) { lines_.silence(now); }
    // What started by `now`, then the file closed (said when it failed).
    void close(double now);

private:
    void write(const std::string& line);

    std::string name_;
    OutputFile file_;
    TraceLines lines_;
    bool said_ = false;
};

}  // namespace svc::desktop
