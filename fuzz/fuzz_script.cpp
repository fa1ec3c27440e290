// Fuzzes the script reader. A script that cannot be read may only end in
// ScriptError naming its line, every byte of its message printable; one
// that is read has its events in time order, within the reader's bounds,
// with the fields each kind needs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "scripted/script_reader.h"

// Each input is parsed once and then takes one of two paths: a returned script has its header
// values checked first and its events after, in a single pass, while a ScriptError has only its
// message checked. No events are run, and the function keeps nothing from one input to the next.
// An exception of another type is not caught here.
const char* const fuzz_support::target_name = "fuzz_script";

namespace {

using fuzz_support::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        svc::Script s = svc::parse_script(text);
        require(s.video_memory_kib >= 16 && s.video_memory_kib <= (1 << 20), "video memory out of range");
        require(s.origin.month >= 1 && s.origin.month <= 12 && s.origin.day >= 1 && s.origin.day <= 31,
                "no such date");
        // Hundredths of a second since midnight: 24 * 60 * 60 * 100 = 8640000, so 23:59:59.99 is
        // 8639999, the largest value accepted.
        require(s.origin.hundredths >= 0 && s.origin.hundredths < 8640000, "no such time of day");
        double last = 0;
        for (const svc::ScriptEvent& e : s.events) {
            require(std::isfinite(e.time) && e.time >= 0 && e.time <= 1e7, "event time out of range");
            // Equal times pass, so several events may share one moment.
            require(e.time >= last, "events out of time order");
            last = e.time;
            require(e.line >= 1, "an event without its line");
            using K = svc::ScriptEvent::Kind;
            switch (e.kind) {
            case K::key:
                require(e.text.size() == 1 || (e.text.size() == 2 && e.text[0] == 0), "a key that is not a key text");
                break;
            case K::type: require(!e.text.empty(), "a type event with no text"); break;
            case K::press:
            // One button an event: a sum such as 3 fails.
            case K::release: require(e.button == 1 || e.button == 2 || e.button == 4, "no such button"); break;
            case K::snap:
                require(!e.text.empty() && e.text[0] != '/', "a snap path outside the working folder");
                require(e.text.find('\0') == std::string::npos, "a snap path with a NUL byte");
                // Only ".." as a whole path component is refused: "a../b" passes because its "../"
                // is found at 1, not 0. The size test keeps size() - 3 from wrapping round on
                // shorter paths.
                require(e.text != ".." && e.text.find("../") != 0 && e.text.find("/../") == std::string::npos &&
                            !(e.text.size() >= 3 && e.text.compare(e.text.size() - 3, 3, "/..") == 0),
                        "a snap path that climbs out of the working folder");
                break;
            case K::move:
            case K::stop: break;
            }
        }
    } catch (const svc::ScriptError& e) {
        require(e.message.rfind("script line ", 0) == 0, "a script error that names no line");
        // Unsigned, so that bytes from 0x80 up do not compare as negative.
        for (unsigned char c : e.message) require(c >= 0x20 && c < 0x7F, "a script error with a raw byte in it");
    }
    return 0;
}
