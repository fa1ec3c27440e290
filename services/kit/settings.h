// The settings a user gives a program from outside (the environment on the
// desktop, the page's address on the web), each read in one place: a text
// that is none of the setting's values gives its default and one line that
// says so, and the program goes on.
#pragma once

#include <string>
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

}  // namespace svc
