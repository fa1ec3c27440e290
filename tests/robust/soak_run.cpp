// Long scripted runs: fork, exec with the trace on a pipe, read, wait4.
#include "soak_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace soak {

namespace {

// Reads /proc/PID/maps of the running child and keeps every mapping that is
// both writable and executable.
void read_maps(pid_t child, Result& result) {
    std::ifstream maps("/proc/" + std::to_string(child) + "/maps");
    if (!maps) return;
    ++result.maps_read;
    std::string line;
    while (std::getline(maps, line)) {
        auto space = line.find(' ');
        if (space == std::string::npos || line.size() < space + 5) continue;
        std::string perms = line.substr(space + 1, 4);
        if (perms[1] == 'w' && perms[2] == 'x') result.writable_executable.push_back(line);
    }
}

}  // namespace

Result run(const std::string& program, const std::string& script, const std::string& folder,
           const std::vector<std::string>& wanted) {
    namespace fs = std::filesystem;
    Result result;
    result.found.assign(wanted.size(), "");
    // The child works in `folder`: every path it is given is absolute.
    fs::create_directories(folder);
    const std::string where = fs::absolute(folder).string();
    const std::string program_path = fs::absolute(program).string();
    std::string script_path = (fs::path(where) / "soak.script").string();
    {
        std::ofstream out(script_path);
        out << script;
        if (!out) return result;
    }
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return result;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return result;
    }
    if (child == 0) {
        // The trace goes to standard output, which is the pipe.
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (chdir(where.c_str()) != 0) _exit(126);
        setenv("SESTICA_SCRIPT", script_path.c_str(), 1);
        setenv("SESTICA_TRACE", "/dev/stdout", 1);
        execl(program_path.c_str(), program_path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::FILE* trace = fdopen(pipe_fds[0], "r");
    std::string line;
    char buffer[4096];
    while (trace && std::fgets(buffer, sizeof buffer, trace)) {
        line += buffer;
        if (line.empty() || line.back() != '\n') continue;
        ++result.trace_lines;
        // The memory map, once the program runs and then now and then.
        if (result.trace_lines % 100000 == 1) read_maps(child, result);
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (result.found[i].empty() && line.find(wanted[i]) != std::string::npos) {
                result.found[i] = line.substr(0, line.size() - 1);
            }
        line.clear();
    }
    if (trace) std::fclose(trace);
    int raw = 0;
    struct rusage usage {};
    if (wait4(child, &raw, 0, &usage) == child) {
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.peak_rss_kib = usage.ru_maxrss;
    }
    result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace soak
