// Test support: runs a built program scripted and reads back what it wrote.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One trace line: its time and the rest of the line ("mode 9 1 0").
struct TraceLine {
    double time;
    std::string event;
};

// The lines of a trace file's text; a line that does not begin with a
// time (a file that is no trace) is none.
std::vector<TraceLine> trace_lines(const std::string& text);

struct RunResult {
    int status = -1;              // the exit status, or -1 if the program did not exit
    std::string trace_text;       // the whole trace file
    std::vector<TraceLine> trace; // the same, line by line
    std::string error_output;     // what it wrote on standard error
    std::string folder;           // the run's working folder (snaps land here)
    long peak_kib = 0;            // the program's peak resident size

    // The trace lines whose event starts with `prefix` ("tone", "print 7").
    std::vector<TraceLine> lines(const std::string& prefix) const;
};

// `script` with its `at` lines in time order, those of one time in their
// written order, the set-up lines first: a script as a recording writes
// it, for tests that build one from parts.
std::string in_time_order(const std::string& script);

// Runs build/bin/PROGRAM with SESTICA_SCRIPT = `script` in a fresh folder
// under the test's temporary directory named `run_name`, its lines put in
// time order first (in_time_order).
RunResult run_scripted(const std::string& program, const std::string& script, const std::string& run_name);

// What a run is given beyond its folder.
struct RunSetup {
    std::string script_path = "run.script";  // SESTICA_SCRIPT
    std::string trace_path = "trace.txt";    // SESTICA_TRACE
    std::vector<std::string> wrapper;        // a command the program runs under, its path the last argument
    double time_limit = 120;                 // seconds of wall time before the run is killed (status -1)
    std::vector<std::string> environment;    // NAME=VALUE set besides, or NAME unset
    long file_size_limit = -1;               // bytes no file may grow past (ulimit -f); -1 for none
    long address_space_limit = -1;           // bytes of address space (ulimit -v); -1 for none
    std::vector<int> closed_streams;         // standard streams closed (1>&- 2>&-); stderr.txt else
    int signal = 0;                          // sent `signal_after` seconds into the run
    double signal_after = 1.0;
};

// Runs build/bin/PROGRAM in `folder`, made and filled by the caller, with
// `setup`. Standard error goes to stderr.txt in the folder; the trace is
// read back when it is a regular file inside the folder.
RunResult run_in_folder(const std::string& program, const std::string& folder, const RunSetup& setup);

// The path of a built program.
std::string program_path(const std::string& program);

struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // 8-bit RGB, row by row

    std::array<std::uint8_t, 3> at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    // A 0..63 palette triple as the PNG writes it.
    static std::array<std::uint8_t, 3> rgb63(int r, int g, int b);
};

// Reads a PNG written by a scripted run; fails the test when it cannot.
Picture read_picture(const std::string& path);

}  // namespace testing_support
