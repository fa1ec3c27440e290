// The page's trace, line by line to its script.
#include "web/page_trace.h"

#include <string>

#include "web/page_bridge.h"

namespace svc::web {

namespace {

// A trace line goes to the page without its newline: the console and
// window.sestica.trace keep lines.
void to_page(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    web_trace(text.c_str());
}

}  // namespace

PageTrace::PageTrace(int window) : lines_(to_page) { web_trace_window(window); }

}  // namespace svc::web
