// The settings from outside, read from their texts.
#include "kit/settings.h"

#include <string_view>

#include "kit/quoting.h"

namespace svc {

namespace {

constexpr int most_volume = 100;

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
    if (!text || text == fallback.text) return {fallback.value, {}};
    if (text == first.text) return {first.value, {}};
    return {fallback.value, complaint(name, text, wanted, std::string(fallback.text).c_str())};
}

}  // namespace

SettingRead<int> read_volume(const char* name, const char* text) {
    if (!text) return {default_volume, {}};
    std::string_view t(text);
    int volume = 0;
    bool read = !t.empty();
    for (char c : t) {
        if (c < '0' || c > '9' || (volume = volume * 10 + (c - '0')) > most_volume) {
            read = false;
            break;
        }
    }
    if (read) return {volume, {}};
    return {default_volume, complaint(name, t, "a whole number from 0 to 100", std::to_string(default_volume).c_str())};
}

SettingRead<bool> read_fullscreen(const char* text) {
    return read_choice("SESTICA_FULLSCREEN", text, {"1", true}, {"0", false}, "1 or 0");
}

SettingRead<bool> read_square_pixels(const char* text) {
    return read_choice("SESTICA_ASPECT", text, {"square", true}, {"4:3", false}, "square or 4:3");
}

DesktopSettings read_desktop_settings(const char* (*lookup)(const char* name)) {
    DesktopSettings s;
    auto take = [&s](auto read, auto& into) {
        into = read.value;
        if (!read.complaint.empty()) s.complaints.push_back(read.complaint);
    };
    take(read_fullscreen(lookup("SESTICA_FULLSCREEN")), s.fullscreen);
    take(read_square_pixels(lookup("SESTICA_ASPECT")), s.square_pixels);
    take(read_volume("SESTICA_VOLUME", lookup("SESTICA_VOLUME")), s.volume);
    return s;
}

}  // namespace svc
