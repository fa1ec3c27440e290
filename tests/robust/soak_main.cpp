// sestica-soak: a long scripted run of a built program, for tools/soak.
//   sestica-soak PROGRAM SCRIPT-FILE FOLDER [WANTED-TEXT...]
// Prints the exit status, the peak resident size, the trace lines, the wall
// time, any memory mapping of the running program that is writable and
// executable, and, for each wanted text, the first trace line that holds it.
// Exits 0 when the program ended with 0, mapped nothing writable and
// executable, and every wanted text was found.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "soak_run.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM SCRIPT-FILE FOLDER [WANTED-TEXT...]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 2;
    }
    std::string script{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> wanted(argv + 4, argv + argc);
    soak::Result r = soak::run(argv[1], script, argv[3], wanted);
    std::printf("status %d\npeak_rss_kib %ld\ntrace_lines %ld\nwall_seconds %.2f\n", r.status, r.peak_rss_kib,
                r.trace_lines, r.wall_seconds);
    std::printf("memory_maps_read %d\nwritable_executable_mappings %zu\n", r.maps_read, r.writable_executable.size());
    for (const std::string& m : r.writable_executable) std::printf("writable_executable %s\n", m.c_str());
    bool ok = r.status == 0 && r.writable_executable.empty();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (r.found[i].empty()) {
            std::printf("missing %s\n", wanted[i].c_str());
            ok = false;
        } else {
            std::printf("found %s\n", r.found[i].c_str());
        }
    }
    return ok ? 0 : 1;
}
