// The live run's trace into its file.
#include "desktop/session_trace.h"

#include <cstdio>
#include <stdexcept>

#include "kit/quoting.h"

namespace svc::desktop {

SessionTrace::SessionTrace(std::string name, const std::string& path)
    : name_(std::move(name)), file_(open_trace(path)), lines_([this](const std::string& l) { write(l); }) {
    if (!file_.good()) throw std::runtime_error("cannot write the trace " + trace_quoted(path) + ": " + file_.error());
}

// Each line reaches the file at once, so the trace of a run that is killed
// goes up to its last line; a failure is said once and the run goes on.
void SessionTrace::write(const std::string& line) {
    if (file_.write(line) && file_.sync()) return;
    if (said_) return;
    said_ = true;
    std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", name_.c_str(), trace_quoted(file_.path()).c_str(),
                 file_.error().c_str());
}

void SessionTrace::close(double now) {
    lines_.flush(now);
    if (!file_.close() && !said_)
        std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", name_.c_str(), trace_quoted(file_.path()).c_str(),
                     file_.error().c_str());
}

}  // namespace svc::desktop
