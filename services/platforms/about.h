// What a program says about itself: --help, --version, and its answer to
// arguments it does not take.
#pragma once

#include <string>
#include <string_view>

namespace svc {

// The help text of program `name`: what it is and what ends it (when the
// table of programs holds it), its options, the window's keys and the
// variables the programs read.
std::string help_text(std::string_view name);

// "NAME (sestica) VERSION".
std::string version_text(std::string_view name);

// Answers the command line before anything opens: --help or -h prints the
// help, --version the version, both on standard output with status 0; any
// other argument is named on standard error with status 2. Returns that
// status, or -1 when there is no argument and the program should run.
int answer_arguments(const char* name, int argc, char** argv);

}  // namespace svc
