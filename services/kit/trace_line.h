// The trace's lines that a backend writes of its own: the time in front of
// every line, and the speaker's entries. The scripted run's trace file and
// the page's console trace write them alike.
#pragma once

#include <string>
#include <string_view>

#include "kit/backend.h"

namespace svc {

// "0.123 TEXT": a line with the backend time it came at, to the millisecond.
std::string timed_line(double at, std::string_view text);

// A speaker entry as traced when it starts: "tone HZ UNITS", or "rest UNITS".
std::string tone_line(const Tone& tone);

}  // namespace svc
