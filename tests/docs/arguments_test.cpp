// The six programs' command line, run for real: --help, -h and --version
// answer on standard output with status 0, any other argument is named on
// standard error with status 2, and neither starts the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platforms/about_table.h"
#include "scripted.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
    bool started = false;  // the program ran: its trace was written
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `program` with `args` in a fresh folder, with no display and with a
// script that would stop it at once, so a run that starts leaves a trace.
// With `out_full`, standard output is /dev/full; with `file_size_limit`,
// no file may grow past that many bytes (`ulimit -f`).
Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& name, bool out_full = false,
            long file_size_limit = -1) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("sestica-args-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "run.script") << "at 0.1 stop\n";
    std::string path = testing_support::program_path(program);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        int out = out_full ? open("/dev/full", O_WRONLY) : open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (file_size_limit >= 0) {
            struct rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SESTICA_SCRIPT", "run.script", 1);
        setenv("SESTICA_TRACE", "trace.txt", 1);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    Outcome r;
    if (child < 0 || waitpid(child, &raw, 0) != child) return r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(folder / "out.txt");
    r.err = slurp(folder / "err.txt");
    r.started = fs::exists(folder / "trace.txt");
    return r;
}

// The text with every run of blanks and line breaks made one blank, so the
// help's line breaks do not matter.
std::string flowed(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

std::string refusal(const std::string& program, const std::string& shown) {
    return program + ": unexpected argument '" + shown + "': " + program + " takes no arguments; see " + program + " --help\n";
}

enum class Answer { help, version, refused, runs };

struct Case {
    const char* name;
    std::vector<std::string> args;
    Answer answer;
    const char* named = "";  // the argument as the refusal shows it
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Arguments : public ::testing::TestWithParam<Case> {};

TEST_P(Arguments, AnswerBeforeTheProgramStarts) {
    const Case& c = GetParam();
    for (const about::Program& program : about::programs) {
        SCOPED_TRACE(program.name);
        const std::string name = program.name, what = program.what, ends = program.ends;
        Outcome r = run(name, c.args, name + "-" + c.name);
        switch (c.answer) {
        case Answer::help: {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            std::string help = flowed(r.out);
            EXPECT_EQ(help.rfind("Usage: " + name + " [--help | --version]", 0), 0u) << r.out;
            EXPECT_NE(help.find(name + ": " + what + "."), std::string::npos) << r.out;
            EXPECT_NE(help.find("What ends it: " + ends + "."), std::string::npos) << r.out;
            for (const about::Pair& k : about::keys) {
                std::string does = k.right;
                for (auto at = does.find("NAME"); at != std::string::npos; at = does.find("NAME")) does.replace(at, 4, name);
                EXPECT_NE(help.find(std::string(k.left) + " " + does), std::string::npos) << k.left << "\n" << r.out;
            }
            for (const about::Pair& v : about::variables)
                EXPECT_NE(help.find(std::string(v.left) + " " + v.right), std::string::npos) << v.left << "\n" << r.out;
            for (const std::string& line : lines_of(r.out))
                EXPECT_LE(line.size(), 79u) << line;
            break;
        }
        case Answer::version:
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, name + " (sestica) " SESTICA_VERSION "\n");
            EXPECT_EQ(r.err, "");
            break;
        case Answer::refused:
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, refusal(name, c.named));
            break;
        case Answer::runs:
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.started) << "with no argument the program runs as before";
            EXPECT_EQ(r.out, "");
            continue;
        }
        EXPECT_FALSE(r.started) << "the program must not start";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        Case{"none", {}, Answer::runs},
        Case{"help", {"--help"}, Answer::help},
        Case{"h", {"-h"}, Answer::help},
        Case{"version", {"--version"}, Answer::version},
        Case{"word", {"foo"}, Answer::refused, "foo"},
        Case{"unknown_option", {"--fullscreen"}, Answer::refused, "--fullscreen"},
        Case{"help_in_capitals", {"--Help"}, Answer::refused, "--Help"},
        Case{"single_dash_version", {"-version"}, Answer::refused, "-version"},
        Case{"dash", {"-"}, Answer::refused, "-"},
        Case{"double_dash", {"--"}, Answer::refused, "--"},
        Case{"empty", {""}, Answer::refused, ""},
        Case{"help_then_word", {"--help", "foo"}, Answer::refused, "foo"},
        Case{"word_then_help", {"foo", "--help"}, Answer::refused, "foo"},
        Case{"help_and_version", {"--help", "--version"}, Answer::refused, "--version"},
        // Bytes a terminal would act on are shown, not sent.
        Case{"terminal_control", {"\x1b[2J\n"}, Answer::refused, "\\x1B[2J\\x0A"},
        Case{"backslash_and_utf8", {"a\\b\xc5\xa1"}, Answer::refused, "a\\x5Cb\\xC5\\xA1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help that cannot be written is no success.
TEST(ArgumentsOutput, HelpOnAFullDiskFails) {
    for (const char* option : {"--help", "--version"}) {
        Outcome r = run("tarvel", {option}, std::string("full") + option, true);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "tarvel: cannot write to standard output: No space left on device\n") << option;
        EXPECT_FALSE(r.started);
    }
}

// Nor is help past the file size limit (`ulimit -f`): the write fails and
// says so, where the limit's signal would have ended the program unsaid.
TEST(ArgumentsOutput, HelpPastTheFileSizeLimitFails) {
    Outcome r = run("tarvel", {"--help"}, "help-file-size", false, 100);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarvel: cannot write to standard output: File too large\n");
    EXPECT_FALSE(r.started);
}

}  // namespace
