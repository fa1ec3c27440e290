// Text from outside (key texts, script words, paths) made safe to print:
// the trace's quoting, used by every message that repeats such text.
#pragma once

#include <string>
#include <string_view>

namespace svc {

// A text for the trace or a message: in double quotes, with \" \\ and \xHH
// for every byte outside printable ASCII.
std::string trace_quoted(std::string_view text);

// Whether `byte` is printable ASCII (space to tilde), shown as it is.
constexpr bool printable(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// One byte written as \xHH, two upper-case hex digits: how a trace, a
// script and a message show a byte that is not shown as it is.
std::string hex_escaped(unsigned char byte);

}  // namespace svc
