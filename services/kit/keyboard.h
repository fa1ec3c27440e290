// Key presses as the PC's BIOS hands them to a program: one character, or
// NUL and a scan code for the extended keys. Device-neutral: a backend names
// each pressed key with these values (the desktop from SDL's keys, the web
// page from the browser's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace svc {

enum class Key {
    other,      // a key whose character, if any, arrives as typed text
    letter,     // A..Z: `layout` is the letter the user's layout gives it,
                // `position` the letter of its place on a US keyboard
    digit,      // the row of digits, `position` '0'..'9'
    minus, equals, left_bracket, right_bracket, backslash,
    enter, escape, backspace, tab,
    up, down, left, right, home, end, page_up, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

struct KeyPress {
    Key key = Key::other;
    char layout = 0;
    char position = 0;
    bool shift = false, ctrl = false, alt = false;
};

// The key text a key-down gives by itself, or nothing when the key gives
// no text or its character comes as typed text instead.
std::optional<std::string> bios_key_text(const KeyPress& press);

// Typed text (UTF-8) in code page 852, through the code page's table made
// when the project is built; a character the code page lacks is left out,
// and only it.
std::string cp852_from_utf8(std::string_view text);

// The code page 852 byte of Unicode character `c`; 0 when it has none.
unsigned char cp852_byte(char32_t c);

}  // namespace svc
