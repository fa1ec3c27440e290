// The settings from outside, read from their texts.
#include "kit/settings.h"

#include <string_view>

#include "kit/quoting.h"

namespace svc {

namespace {

// The top of the volume range for both read_volume and the page's volume parameter, so the two
// accept the same texts.
constexpr int most_volume = 100;

// The given text goes in through trace_quoted, between the setting's name and what was wanted; for
// a volume the line ends "is not a whole number from 0 to 100; using 25".
std::string complaint(const char* name, std::string_view text, const char* wanted, const char* used) {
    return std::string(name) + " " + trace_quoted(text) + " is not " + wanted + "; using " + used;
}

struct Choice {
    std::string_view text;
    bool value;
};

// A setting with two values, each named by one text; `fallback` is the default's.
SettingRead<bool> read_choice(const char* name, const char* text, Choice first, Choice fallback,
                              const char* wanted) {
    // A null text and the default's own text end alike, with no complaint. An empty text is not
    // null and matches neither choice, so it is complained about.
    if (!text || text == fallback.text) return {fallback.value, {}};
    if (text == first.text) return {first.value, {}};
    return {fallback.value, complaint(name, text, wanted, std::string(fallback.text).c_str())};
}

// A whole number low..high in decimal digits and nothing else, or `fallback`.
SettingRead<int> read_whole(const char* name, std::string_view t, int low, int high, int fallback) {
    // The bound is tested after each digit, so value is at most high before the next
    // multiplication and cannot overflow, however long the text. With high 100, "101" goes 1, 10,
    // 101 and stops there. Signs and spaces are refused; leading zeros pass, so "007" is 7.
    long long value = 0;
    bool read = !t.empty();
    for (char c : t) {
        if (c < '0' || c > '9' || (value = value * 10 + (c - '0')) > high) {
            read = false;
            break;
        }
    }
    // The lower bound waits for the last digit, since a good number may start below it: "256"
    // passes through 2 when low is 16. An empty text fails by `read`, or its value 0 would pass
    // where low is 0.
    if (read && value >= low) return {int(value), {}};
    std::string wanted = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return {fallback, complaint(name, t, wanted.c_str(), std::to_string(fallback).c_str())};
}

}  // namespace

SettingRead<int> read_volume(const char* name, const char* text) {
    // Null has to be caught here, because read_whole takes a string_view, which must not be built
    // from a null pointer.
    if (!text) return {default_volume, {}};
    return read_whole(name, text, 0, most_volume, default_volume);
}

SettingRead<int> read_video_memory(const char* name, const char* text) {
    if (!text) return {default_video_memory_kib, {}};
    return read_whole(name, text, least_video_memory_kib, most_video_memory_kib, default_video_memory_kib);
}

SettingRead<bool> read_fullscreen(const char* text) {
    return read_choice("SESTICA_FULLSCREEN", text, {"1", true}, {"0", false}, "1 or 0");
}

SettingRead<bool> read_square_pixels(const char* text) {
    return read_choice("SESTICA_ASPECT", text, {"square", true}, {"4:3", false}, "square or 4:3");
}

DesktopSettings read_desktop_settings(const char* (*lookup)(const char* name)) {
    DesktopSettings s;
    // Generic because the readers return both bool and int results. Each looked-up text is used
    // only until its reader returns; what is kept is a value and a complaint of its own.
    auto take = [&s](auto read, auto& into) {
        into = read.value;
        if (!read.complaint.empty()) s.complaints.push_back(read.complaint);
    };
    take(read_fullscreen(lookup("SESTICA_FULLSCREEN")), s.fullscreen);
    take(read_square_pixels(lookup("SESTICA_ASPECT")), s.square_pixels);
    take(read_volume("SESTICA_VOLUME", lookup("SESTICA_VOLUME")), s.volume);
    return s;
}

namespace {

// A file of the site a page may fetch: names of letters, digits, '.', '_'
// and '-' joined by '/', none of them "." or "..", nothing that names
// another place (no scheme, no leading '/', no '?' or '#').
bool site_file_name(std::string_view t) {
    // The limit is on the whole name with its slashes, not on each part.
    if (t.empty() || t.size() > 255) return false;
    std::size_t start = 0;
    // `<=` gives a trailing '/' one more turn: for "a/" start becomes 2, the size, and the empty
    // part found there is refused. After a last part without one, start is size + 1 and the loop
    // ends.
    while (start <= t.size()) {
        std::size_t end = t.find('/', start);
        if (end == std::string_view::npos) end = t.size();
        std::string_view part = t.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-'))
                return false;
        start = end + 1;
    }
    return true;
}

// What each page setting is when it is not given, as a complaint ends.
struct PageSetting {
    const char* name;
    const char* unset;
};

// The table sets both which names are known and the order they are read in. A name added here also
// needs its branch in read_page_settings, and the numbers in these texts must be kept equal to
// default_volume and default_video_memory_kib.
constexpr PageSetting page_settings[] = {
    {"volume", "using 25"},        {"video-memory", "using 256"}, {"trace", "not tracing"},
    {"record", "not recording"},   {"replay", "not replaying"},
};

// The page's own parameters, which its scripts read (the controls shown,
// the page embedded in another, the host page's origin): no setting of the
// program's, and no complaint.
constexpr const char* page_own_parameters[] = {"controls", "embed", "host"};

}  // namespace

// Complaints about known settings come first, in the table's order, then those about unknown names
// in the address's order.
PageSettings read_page_settings(const std::vector<std::pair<std::string, std::string>>& parameters) {
    PageSettings s;
    auto say = [&s](std::string line) { s.complaints.push_back(std::move(line)); };
    for (const PageSetting& setting : page_settings) {
        std::vector<const std::string*> given;
        for (const auto& [name, value] : parameters)
            if (name == setting.name) given.push_back(&value);
        if (given.empty()) continue;
        std::string name = setting.name;
        // Equal values count as a repeat too: volume given as 30 twice leaves 25.
        if (given.size() > 1) {
            std::string values;
            for (const std::string* v : given) values += (values.empty() ? "" : ", ") + trace_quoted(*v);
            say(name + " is given " + std::to_string(given.size()) + " times (" + values + "); " + setting.unset);
            continue;
        }
        const std::string& value = *given.front();
        auto take = [&say](SettingRead<int> read, int& into) {
            into = read.value;
            if (!read.complaint.empty()) say(read.complaint);
        };
        if (name == "volume") {
            take(read_whole("volume", value, 0, most_volume, default_volume), s.volume);
        } else if (name == "video-memory") {
            take(read_whole("video-memory", value, least_video_memory_kib, most_video_memory_kib,
                            default_video_memory_kib),
                 s.video_memory_kib);
        } else if (name == "trace") {
            // Set before the value is read, so a bad line count still traces, with the default
            // window.
            s.tracing = true;
            if (!value.empty())
                take(read_whole("trace", value, 1, most_trace_window, default_trace_window), s.trace_window);
        } else if (name == "record") {
            if (value.empty())
                s.record = true;
            else
                say("record " + trace_quoted(value) + " is not empty (record takes no value); not recording");
        } else if (name == "replay") {
            // The empty value is let through before site_file_name, which would refuse it; it
            // leaves replay holding an empty string, distinct from no replay at all.
            if (value.empty() || site_file_name(value))
                s.replay = value;
            else
                say("replay " + trace_quoted(value) + " is not the name of a file of the site; not replaying");
        }
    }
    for (const auto& [name, value] : parameters) {
        bool known = false;
        for (const PageSetting& setting : page_settings) known = known || name == setting.name;
        for (const char* own : page_own_parameters) known = known || name == own;
        if (!known) say(trace_quoted(name) + " is no setting of this page; left out");
    }
    return s;
}

}  // namespace svc
