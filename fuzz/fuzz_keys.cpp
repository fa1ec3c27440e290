// Fuzzes the device-free key units: the BIOS key text of a key-down, and
// typed UTF-8 in code page 852.
//
// Input: 2 bytes of key press (the key, then bit 0 shift, bit 1 ctrl, bit
// 2 alt), 2 bytes its layout and position letters, then typed text. A key
// text is one control character (printable ones come as typed text) or NUL
// and a scan code. Typed text keeps every ASCII character, in order, loses
// what is no character, and code page 852 text spelt in UTF-8 comes back
// as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "kit/keyboard.h"

namespace svc {
extern const char32_t cp852_unicode[256];
}

const char* const fuzz_support::target_name = "fuzz_keys";

namespace {

using fuzz_support::require;

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

void check_key(const std::uint8_t* b) {
    svc::KeyPress press;
    press.key = svc::Key(b[0] % (int(svc::Key::f12) + 1));
    press.shift = b[1] & 1;
    press.ctrl = b[1] & 2;
    press.alt = b[1] & 4;
    press.layout = char(b[2]);
    press.position = char(b[3]);
    // A digit key's place is one of the row's digits, as the backends name it.
    if (press.key == svc::Key::digit) press.position = char('0' + b[3] % 10);
    std::optional<std::string> text = svc::bios_key_text(press);
    if (!text) return;
    if (text->size() == 1) {
        unsigned char c = static_cast<unsigned char>((*text)[0]);
        require(c < 0x20 || c == 0x7F, "a printable key text from a key-down");
    } else {
        require(text->size() == 2 && (*text)[0] == '\0' && (*text)[1] != '\0', "a key text that is no key text");
    }
    require(press.key != svc::Key::other, "a key text from a key that has none");
}

void check_typed(std::string_view typed) {
    std::string out = svc::cp852_from_utf8(typed);
    std::string ascii;
    for (char c : typed)
        if (c != 0 && static_cast<unsigned char>(c) < 0x80) ascii += c;
    std::string ascii_out;
    for (char c : out)
        if (static_cast<unsigned char>(c) < 0x80) ascii_out += c;
    require(ascii_out == ascii, "typed text that does not keep its ASCII characters");
    require(out.size() <= typed.size(), "typed text that grew");

    // The same bytes read as code page 852, spelt in UTF-8 and back.
    std::string spelt, expected;
    for (char c : typed) {
        char32_t u = svc::cp852_unicode[static_cast<unsigned char>(c)];
        if (u == 0) continue;
        spelt += utf8(u);
        if (unsigned char b = svc::cp852_byte(u)) expected += char(b);
    }
    require(svc::cp852_from_utf8(spelt) == expected, "code page 852 text that does not come back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    check_key(data);
    check_typed(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4));
    return 0;
}
