// BIOS key texts and scan codes, and typed text in code page 852.
#include "kit/keyboard.h"

#include <algorithm>
#include <array>

namespace svc {

// The code page's table, made from the console font's with the glyphs.
extern const char32_t cp852_unicode[256];

namespace {

// The NUL is built from a count and a char because a "\0" literal would convert to an empty
// string. The result is two bytes long, so its length must come from size(), not from a C string
// call.
std::string extended(int scan) { return std::string(1, '\0') + char(scan); }

// Scan codes of the letters by their place on the keyboard.
int letter_scan(char position) {
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int first[] = {0x10, 0x1E, 0x2C};
    // Setting bit 0x20 folds A..Z onto a..z, so either case finds its key.
    char c = char(position | 0x20);
    for (int r = 0; r < 3; ++r) {
        auto i = rows[r].find(c);
        // Codes run on by one along a row, so the column is added to the row's first code: 's' is
        // column 1 of the second row, 0x1E + 1 = 0x1F.
        if (i != std::string_view::npos) return first[r] + int(i);
    }
    return 0;
}

struct Extended {
    Key key;
    int plain, shift, ctrl, alt;  // 0: nothing for that form
};

constexpr std::array<Extended, 22> extended_keys{{
    {Key::f1, 0x3B, 0x54, 0x5E, 0x68},   {Key::f2, 0x3C, 0x55, 0x5F, 0x69},
    {Key::f3, 0x3D, 0x56, 0x60, 0x6A},   {Key::f4, 0x3E, 0x57, 0x61, 0x6B},
    {Key::f5, 0x3F, 0x58, 0x62, 0x6C},   {Key::f6, 0x40, 0x59, 0x63, 0x6D},
    {Key::f7, 0x41, 0x5A, 0x64, 0x6E},   {Key::f8, 0x42, 0x5B, 0x65, 0x6F},
    {Key::f9, 0x43, 0x5C, 0x66, 0x70},   {Key::f10, 0x44, 0x5D, 0x67, 0x71},
    {Key::f11, 0x85, 0x87, 0x89, 0x8B},  {Key::f12, 0x86, 0x88, 0x8A, 0x8C},
    {Key::home, 0x47, 0x47, 0x77, 0x97}, {Key::up, 0x48, 0x48, 0x8D, 0x98},
    {Key::page_up, 0x49, 0x49, 0x84, 0x99}, {Key::left, 0x4B, 0x4B, 0x73, 0x9B},
    {Key::right, 0x4D, 0x4D, 0x74, 0x9D}, {Key::end, 0x4F, 0x4F, 0x75, 0x9F},
    {Key::down, 0x50, 0x50, 0x91, 0xA0}, {Key::page_down, 0x51, 0x51, 0x76, 0xA1},
    {Key::insert, 0x52, 0x52, 0x92, 0xA2}, {Key::del, 0x53, 0x53, 0x93, 0xA3},
}};

}  // namespace

// The table is searched first, and a key found there never reaches the switch, which holds the
// keys whose forms mix single bytes with scan codes.
std::optional<std::string> bios_key_text(const KeyPress& p) {
    for (const auto& e : extended_keys) {
        if (e.key != p.key) continue;
        // Alt outranks Ctrl, and Ctrl outranks Shift: Ctrl+Shift+F1 gives 0x5E, the Ctrl form.
        int scan = p.alt ? e.alt : p.ctrl ? e.ctrl : p.shift ? e.shift : e.plain;
        if (!scan) return std::nullopt;
        return extended(scan);
    }
    switch (p.key) {
    case Key::enter: return std::string(1, p.ctrl ? '\n' : '\r');
    case Key::escape: return p.alt ? extended(0x01) : std::string(1, '\x1b');
    case Key::backspace: return p.alt ? extended(0x0E) : std::string(1, p.ctrl ? '\x7f' : '\b');
    case Key::tab:
        if (p.alt) return extended(0xA5);
        if (p.ctrl) return extended(0x94);
        return p.shift ? extended(0x0F) : std::string(1, '\t');
    case Key::letter:
        // Alt goes by the key's place, Ctrl by the letter the layout gives it. On a German layout
        // the key at US 'y' bears Z: with Alt it gives scan code 0x15, with Ctrl byte 26.
        if (p.alt) {
            int scan = letter_scan(p.position);
            return scan ? std::optional(extended(scan)) : std::nullopt;
        }
        if (p.ctrl) {
            char c = char(p.layout | 0x20);
            if (c >= 'a' && c <= 'z') return std::string(1, char(c - 'a' + 1));
            return std::nullopt;
        }
        return std::nullopt;
    case Key::digit:
        // The codes follow the row, where 0 stands after 9: '1' gives 0x78, '9' gives 0x80 and '0'
        // is set apart as 0x81.
        if (p.alt) return extended(p.position == '0' ? 0x81 : 0x78 + (p.position - '1'));
        if (p.ctrl && p.position == '2') return extended(0x03);
        if (p.ctrl && p.position == '6') return std::string(1, '\x1e');
        return std::nullopt;
    case Key::minus:
        if (p.alt) return extended(0x82);
        return p.ctrl ? std::optional(std::string(1, '\x1f')) : std::nullopt;
    case Key::equals: return p.alt ? std::optional(extended(0x83)) : std::nullopt;
    // Ctrl with Alt gives nothing for the brackets and backslash: on many layouts that pair is
    // AltGr, which types a character of its own.
    case Key::left_bracket: return p.ctrl && !p.alt ? std::optional(std::string(1, '\x1b')) : std::nullopt;
    case Key::right_bracket: return p.ctrl && !p.alt ? std::optional(std::string(1, '\x1d')) : std::nullopt;
    case Key::backslash: return p.ctrl && !p.alt ? std::optional(std::string(1, '\x1c')) : std::nullopt;
    default: return std::nullopt;
    }
}

// ASCII passes without the table, and the upper half is searched in order, so the lowest matching
// byte wins. U+0000 also gives 0, the same answer as a character that is not found.
unsigned char cp852_byte(char32_t c) {
    if (c < 0x80) return (unsigned char)c;
    for (int b = 0x80; b < 256; ++b)
        if (cp852_unicode[b] == c) return (unsigned char)b;
    return 0;
}

std::string cp852_from_utf8(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length: 0xC5 >> 5 is 6, so two bytes, while a
        // continuation byte such as 0x81 matches no pattern and gives 0.
        std::size_t n = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {  // a stray or cut-off byte: not a character
            ++i;
            continue;
        }
        // The mask drops the length bits, and each further byte adds six: C5 82 starts as 5, then
        // 5 << 6 | 2 makes U+0142.
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        bool valid = true;
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = c << 6 | (next & 0x3F);
        }
        // An overlong form (a character spelt in more bytes than it takes)
        // is not UTF-8: C1 81 is no "A".
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n]) valid = false;
        if (!valid) {
            // Only the lead is skipped, not all n bytes, so a good character behind it is still
            // read: C5 41 yields "A".
            ++i;
            continue;
        }
        i += n;
        if (unsigned char b = cp852_byte(c)) out += char(b);
    }
    return out;
}

}  // namespace svc
