// Long scripted runs of a built program: its trace is read as it is written,
// through a pipe, so a run of many virtual hours needs no trace file, and
// its peak resident size is taken from the kernel when it ends.
#pragma once

#include <string>
#include <vector>

namespace soak {

struct Result {
    int status = -1;             // exit status, or -1 when it did not exit normally
    long peak_rss_kib = 0;       // ru_maxrss of the finished process (its VmHWM)
    long trace_lines = 0;        // lines of trace read
    double wall_seconds = 0;     // from start to end of the process
    std::vector<std::string> found;  // for each wanted text, the first trace line holding it ("" if none)
    int maps_read = 0;               // times the running process's memory map was read
    std::vector<std::string> writable_executable;  // mappings found both writable and executable
};

// Runs `program` scripted by `script` (the script's text) in `folder`,
// which is created. The wanted texts are looked for in the trace lines.
Result run(const std::string& program, const std::string& script, const std::string& folder,
           const std::vector<std::string>& wanted);

}  // namespace soak
