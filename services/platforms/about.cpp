// The help and version texts, made from the one table of what each program
// is and what ends it, and the answer to a program's command line.
#include "platforms/about.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kit/quoting.h"
#include "kit/status.h"
#include "platforms/about_table.h"

#ifndef SESTICA_VERSION
#error "the build defines SESTICA_VERSION"
#endif

namespace svc {

namespace {

using about::Pair;

constexpr std::size_t line_width = 79;

// `text` broken at blanks into lines of at most line_width characters, the
// first after `first`, the others after `indent` blanks.
std::string wrapped(std::string_view first, std::string_view text, std::size_t indent) {
    std::string out(first), line_start_pad(indent, ' ');
    std::size_t column = first.size();
    bool line_empty = first.empty() || first.back() == ' ';
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line_empty && column + 1 + word.size() > line_width) {
            out += "\n" + line_start_pad;
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out + "\n";
}

// `text` with every NAME replaced by the program's name.
std::string named(std::string_view text, std::string_view name) {
    std::string out(text);
    for (std::size_t at = out.find("NAME"); at != std::string::npos; at = out.find("NAME", at + name.size()))
        out.replace(at, 4, name);
    return out;
}

std::string pair_lines(const Pair* pairs, std::size_t count, std::string_view name) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < count; ++i) column = std::max(column, std::strlen(pairs[i].left));
    column += 4;
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string first = "  " + std::string(pairs[i].left);
        first.resize(column, ' ');
        out += wrapped(first, named(pairs[i].right, name), column);
    }
    return out;
}

// An argument as it may be shown on a terminal: printable ASCII as it is,
// every other byte as \xHH.
std::string shown(const char* argument) {
    std::string out;
    for (const char* p = argument; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (printable(c) && c != '\\')
            out += char(c);
        else
            out += hex_escaped(c);
    }
    return out;
}

bool is_help(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }
bool is_version(const char* a) { return std::strcmp(a, "--version") == 0; }

int print_out(const char* name, const std::string& text) {
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        int error = errno;
        std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", name, error ? ": " : "",
                     error ? std::strerror(error) : "");
        return status_not_started;
    }
    return status_ended;
}

}  // namespace

std::string help_text(std::string_view name) {
    std::string n(name);
    std::string out = "Usage: " + n + " [--help | --version]\n\n";
    for (const about::Program& p : about::programs) {
        if (name != p.name) continue;
        out += wrapped(n + ":", p.what + std::string("."), 2);
        out += wrapped("What ends it:", p.ends + std::string("."), 2);
    }
    out += wrapped("", "Closing the window ends it too, as does Ctrl+C in the terminal. It takes no arguments; it "
                       "opens a window titled " + n + " at its first picture, shown at 4:3.", 0);
    out += "\nOptions:\n";
    out += "  -h, --help    this text\n";
    out += "  --version     the name and version\n";
    out += "\nKeys of the window (they never reach the program):\n";
    out += pair_lines(about::keys, std::size(about::keys), name);
    out += "\nEnvironment:\n";
    out += pair_lines(about::variables, std::size(about::variables), name);
    out += "\nSee sestica(6).\n";
    return out;
}

std::string version_text(std::string_view name) { return std::string(name) + " (sestica) " SESTICA_VERSION "\n"; }

int answer_arguments(const char* name, int argc, char** argv) {
    if (argc < 2 || !argv) return -1;
    if (argc == 2 && is_help(argv[1])) return print_out(name, help_text(name));
    if (argc == 2 && is_version(argv[1])) return print_out(name, version_text(name));
    // The first argument that is no option names the fault; after a lone
    // option, the one that follows it.
    const char* wrong = argv[argc > 2 ? 2 : 1];
    for (int i = 1; i < argc; ++i) {
        if (!is_help(argv[i]) && !is_version(argv[i])) {
            wrong = argv[i];
            break;
        }
    }
    std::fprintf(stderr, "%s: unexpected argument '%s': %s takes no arguments; see %s --help\n", name,
                 shown(wrong).c_str(), name, name);
    return status_bad_script;
}

}  // namespace svc
