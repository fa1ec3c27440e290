// Text from outside (key texts, script words, paths) made safe to print:
// the trace's quoting, used by every message that repeats such text.
#pragma once

#include <string>
#include <string_view>

namespace svc {

// A text for the trace or a message: in double quotes, with \" \\ and \xHH
// for every byte outside printable ASCII.
std::string trace_quoted(std::string_view text);

}  // namespace svc
