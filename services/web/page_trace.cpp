// The page's trace, line by line to its script.
#include "web/page_trace.h"

#include <emscripten.h>

#include <string>

#include "web/page_bridge.h"

namespace svc::web {

namespace {

// Each line to what the page says the program shows (describe.js sets
// sestica.shownLine), under ?trace or not.
EM_JS(void, web_shown_line, (const char* line), {
    if (sestica.shownLine) sestica.shownLine(UTF8ToString(line));
});

// A trace line goes to the page without its newline: the console and
// window.sestica.trace keep lines.
std::string without_newline(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

PageTrace::PageTrace(bool kept, int window)
    : lines_([kept](const std::string& line) {
          const std::string text = without_newline(line);
          web_shown_line(text.c_str());
          if (kept) web_trace(text.c_str());
      }) {
    if (kept) web_trace_window(window);
}

}  // namespace svc::web
