// KeyboardEvent names into the device-neutral key presses, then BIOS texts.
#include "web/dom_keys.h"

#include <array>
#include <string_view>

#include "kit/keyboard.h"

namespace svc::web {

namespace {

struct Named {
    std::string_view name;
    Key key;
};

// Keys by KeyboardEvent.code (the rest type their character); the cursor keys' names are also their
// KeyboardEvent.key, which is how the keypad says it moves the cursor.
constexpr std::array<Named, 32> named_keys{{
    {"Minus", Key::minus},       {"Equal", Key::equals},        {"BracketLeft", Key::left_bracket},
    {"BracketRight", Key::right_bracket}, {"Backslash", Key::backslash}, {"Enter", Key::enter},
    {"NumpadEnter", Key::enter}, {"Escape", Key::escape},       {"Backspace", Key::backspace},
    {"Tab", Key::tab},           {"ArrowUp", Key::up},          {"ArrowDown", Key::down},
    {"ArrowLeft", Key::left},    {"ArrowRight", Key::right},    {"Home", Key::home},
    {"End", Key::end},           {"PageUp", Key::page_up},      {"PageDown", Key::page_down},
    {"Insert", Key::insert},     {"Delete", Key::del},          {"F1", Key::f1},
    {"F2", Key::f2},             {"F3", Key::f3},               {"F4", Key::f4},
    {"F5", Key::f5},             {"F6", Key::f6},               {"F7", Key::f7},
    {"F8", Key::f8},             {"F9", Key::f9},               {"F10", Key::f10},
    {"F11", Key::f11},           {"F12", Key::f12},
}};

Key named(std::string_view name) {
    for (const Named& n : named_keys)
        if (n.name == name) return n.key;
    return Key::other;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

KeyPress press_of(const DomKeyDown& d) {
    KeyPress p;
    p.shift = d.shift;
    p.ctrl = d.ctrl && !d.altgr;
    p.alt = d.alt && !d.altgr;
    std::string_view code = d.code;
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        p.key = Key::letter;
        p.position = char(code[3] | 0x20);
        p.layout = d.key.size() == 1 && ascii_letter(d.key[0]) ? char(d.key[0] | 0x20) : 0;
    } else if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        p.key = Key::digit;
        p.position = code[5];
    } else if (code.starts_with("Numpad") && code != "NumpadEnter") {
        // With Num Lock on the keypad types its characters; off, its key
        // names the cursor key it is.
        p.key = named(d.key);
    } else {
        p.key = named(code);
    }
    return p;
}

// Whether `text` is one UTF-8 character, as KeyboardEvent.key is for a
// key that types one.
bool one_character(std::string_view text) {
    if (text.empty()) return false;
    unsigned char lead = static_cast<unsigned char>(text[0]);
    std::size_t n = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
    return n == text.size();
}

}  // namespace

std::vector<std::string> key_texts(const DomKeyDown& down) {
    KeyPress p = press_of(down);
    if (auto text = bios_key_text(p)) return {*text};
    // With Ctrl or Alt the key says all there is; a key without text of
    // its own types the character it shows.
    if (p.ctrl || p.alt || !one_character(down.key)) return {};
    std::vector<std::string> texts;
    for (char c : cp852_from_utf8(down.key)) texts.emplace_back(1, c);
    return texts;
}

}  // namespace svc::web
