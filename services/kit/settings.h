// The settings a user gives a program from outside (the environment on the
// desktop, the page's address on the web), each read in one place: a text
// that is none of the setting's values gives its default and one line that
// says so, and the program goes on.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace svc {

// What one setting's text gave: its value and, when the text was none of the
// setting's values, the line that says so (else empty).
template <class T>
struct SettingRead {
    T value;
    std::string complaint;
};

// The speaker level when none is given, 0..100.
constexpr int default_volume = 25;

// A volume: a whole number 0..100 in decimal digits, nothing else; `text` is
// null when the setting is not given. `name` names the setting in the complaint.
SettingRead<int> read_volume(const char* name, const char* text);
// SESTICA_FULLSCREEN: "1" full screen, "0" a window (the default).
SettingRead<bool> read_fullscreen(const char* text);
// SESTICA_ASPECT: "square" square pixels, "4:3" the monitor's shape (the
// default); the value is whether pixels are square.
SettingRead<bool> read_square_pixels(const char* text);

// KiB of display memory when none is given, and the sizes a script takes too.
constexpr int default_video_memory_kib = 256;
constexpr int least_video_memory_kib = 16;
constexpr int most_video_memory_kib = 1 << 20;

// Display memory in KiB: a whole number 16..1048576 in decimal digits, the
// range a script's video-memory line takes; `text` is null when not given.
SettingRead<int> read_video_memory(const char* name, const char* text);

// The desktop's settings with the complaints about them, in the order read.
struct DesktopSettings {
    bool fullscreen = false;
    bool square_pixels = false;
    int volume = default_volume;
    std::vector<std::string> complaints;
};

// The desktop's settings from `lookup` (getenv: a variable's text, null when
// it is not set).
DesktopSettings read_desktop_settings(const char* (*lookup)(const char* name));

// The lines of ?trace a page keeps when none is given, and the most it takes.
constexpr int default_trace_window = 10000;
constexpr int most_trace_window = 1000000;

// The page's settings, from the parameters of its address.
struct PageSettings {
    int volume = default_volume;
    int video_memory_kib = default_video_memory_kib;
    // ?trace: the run's trace to the console, the last trace_window lines
    // also kept in window.sestica.trace.
    bool tracing = false;
    int trace_window = default_trace_window;
    // ?record: the session kept as a script.
    bool record = false;
    // ?replay=FILE: a script of the site replayed; ?replay alone: the one
    // chosen on the page. No value: no replay.
    std::optional<std::string> replay;
    std::vector<std::string> complaints;
};

// The page's settings from its address's parameters as the browser decoded
// them, name and value, in their order. Each is read by its own rule; a name
// given twice is refused whole (its default used), a name that is no setting
// is left out, each with a line that says so.
PageSettings read_page_settings(const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace svc
