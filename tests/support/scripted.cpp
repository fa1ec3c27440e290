// Test support: scripted runs of the built programs, their traces and pictures.
#include "scripted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "file_text.h"

namespace testing_support {

namespace fs = std::filesystem;

std::string program_path(const std::string& program) { return std::string(SESTICA_BIN_DIR) + "/" + program; }

// The prefix is matched as plain characters, not as whole words: "print 7" also finds "print 70".
// The lines keep the trace's order.
std::vector<TraceLine> RunResult::lines(const std::string& prefix) const {
    std::vector<TraceLine> out;
    for (const auto& l : trace)
        if (l.event.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

// Each line is split at its first space: "0.5 mode 9 1 0" gives the time 0.5 and the event "mode 9
// 1 0". A line without a space is passed over.
std::vector<TraceLine> trace_lines(const std::string& text) {
    std::vector<TraceLine> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        // A trace's line begins with its time; a file that is no trace (a
        // run refused to write one over it) has no lines.
        char* end = nullptr;
        std::string time = line.substr(0, space);
        double at = std::strtod(time.c_str(), &end);
        // The whole first word must be a number, so "12ab" is refused by what strtod left unread.
        // A line starting with a space gives an empty word, on which strtod also stops at the
        // terminator; hence the separate test.
        if (time.empty() || *end != '\0') continue;
        out.push_back({at, line.substr(space + 1)});
    }
    return out;
}

namespace {

using testing_support::slurp;

// Starts `argv` in `folder` with the scripted run's environment; returns its pid.
pid_t start(const std::vector<std::string>& argv, const fs::path& folder, const RunSetup& setup) {
    std::string error_file = (folder / "stderr.txt").string();
    pid_t pid = fork();
    if (pid != 0) return pid;
    int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    // The files are opened before chdir, so a relative `folder` still resolves from the caller's
    // directory. A failed set-up step ends the child with 127, as a failed exec does.
    if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0 || chdir(folder.c_str()) != 0) _exit(127);
    close(err);
    close(null);
    // Closed only after the redirections, which would otherwise open these streams again. With 2
    // in the list stderr.txt is made but gets nothing from the program.
    for (int fd : setup.closed_streams) close(fd);
    setenv("SESTICA_SCRIPT", setup.script_path.c_str(), 1);
    setenv("SESTICA_TRACE", setup.trace_path.c_str(), 1);
    // Applied after the two variables above, so an entry may replace or unset them. The split is
    // at the first '=': "A=b=c" sets A to "b=c".
    for (const std::string& e : setup.environment) {
        auto eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // Set in the child, so the test itself stays unlimited, and kept across exec, so a wrapper and
    // the program are both held to them. Zero is a real limit; a negative number means none.
    for (auto [resource, bytes] : {std::pair{RLIMIT_FSIZE, setup.file_size_limit},
                                   std::pair{RLIMIT_AS, setup.address_space_limit}}) {
        if (bytes < 0) continue;
        struct rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        if (setrlimit(resource, &limit) != 0) _exit(127);
    }
    // The stop signals as a shell's foreground job has them, whatever the
    // test runner was started with.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) std::signal(s, SIG_DFL);
    // With a wrapper, args[0] is the wrapper's command, looked up on PATH, and the program's path
    // comes last.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

}  // namespace

RunResult run_in_folder(const std::string& program, const std::string& folder, const RunSetup& setup) {
    std::vector<std::string> argv = setup.wrapper;
    argv.push_back(program_path(program));
    RunResult r;
    r.folder = folder;
    pid_t pid = start(argv, folder, setup);
    int raw = 0;
    struct rusage usage {};
    auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::duration<double>(setup.time_limit);
    auto signal_at = started + std::chrono::duration<double>(setup.signal_after);
    bool killed = false, signalled = false;
    for (;;) {
        // Polled rather than waited for, so that the signal and the time limit can be served
        // meanwhile. wait4 also gives this child's own resource use, from which the peak size is
        // taken.
        pid_t done = wait4(pid, &raw, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (setup.signal && !signalled && std::chrono::steady_clock::now() > signal_at) {
            kill(pid, setup.signal);
            signalled = true;
        }
        // The loop goes on after the kill until wait4 has collected the child.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A program ended by a signal, whether sent by this function or not, has no exit status and
    // gives -1.
    r.status = !killed && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.peak_kib = usage.ru_maxrss;
    r.error_output = slurp(fs::path(folder) / "stderr.txt");
    std::error_code ec;
    fs::path trace = fs::path(folder) / setup.trace_path;
    // symlink_status looks at the link itself, so a trace path that is a link, a device or a pipe
    // is not read; opening a pipe could block the test. A missing trace leaves the text empty
    // instead of throwing.
    if (fs::path(setup.trace_path).is_relative() && fs::is_regular_file(fs::symlink_status(trace, ec)))
        r.trace_text = slurp(trace);
    r.trace = trace_lines(r.trace_text);
    return r;
}

std::string in_time_order(const std::string& script) {
    std::string head;
    std::vector<std::pair<double, std::string>> events;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("at ", 0) == 0)
            events.emplace_back(std::strtod(line.c_str() + 3, nullptr), line + "\n");
        else
            head += line + "\n";
    }
    // The sort must be stable: events of the same time run in the order they were written. "at 2
    // b", "at 1 c", "at 1 a" becomes c, a, b.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& e : events) head += e.second;
    return head;
}

RunResult run_scripted(const std::string& program, const std::string& script, const std::string& run_name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("sestica-" + run_name);
    // Clears what an earlier run of the same name left, so that an old trace or picture cannot
    // pass for a new one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // The temporary stream closes at the end of the statement, so the script is wholly written
        // before the program starts.
        std::ofstream(folder / "run.script") << in_time_order(script);
    }
    return run_in_folder(program, folder.string(), RunSetup{});
}

std::array<std::uint8_t, 3> Picture::rgb63(int r, int g, int b) {
    // Adding 31, half of 63, rounds to the nearest: 32 gives 8191 / 63 = 130, where plain division
    // would give 129. 0 stays 0 and 63 becomes 255.
    auto s = [](int v) { return std::uint8_t((v * 255 + 31) / 63); };
    return {s(r), s(g), s(b)};
}

Picture read_picture(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read picture " << path;
        return p;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to three
    // bytes a pixel, the layout of `pixels`. The row stride of 0 below means rows without padding.
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(std::size_t(p.width * p.height));
    if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode picture " << path;
        p = {};
    }
    png_image_free(&image);
    return p;
}

}  // namespace testing_support
