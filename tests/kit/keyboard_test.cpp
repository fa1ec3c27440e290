// The keyboard tables: the BIOS's key texts of key-downs, and typed text in
// code page 852, where what is not UTF-8 gives nothing, and only it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kit/keyboard.h"

namespace {

using namespace svc;

// The table pairs a key-down with the exact bytes bios_key_text must return for it. One-byte texts
// are plain characters. Two-byte texts start with a zero byte followed by a key code, and
// modifiers change that code: F1 gives ';' alone, 'T' with Shift, '^' with Ctrl and 'h' with Alt.
TEST(BiosKeyText, KeyDownsGiveTheBiosKeyTexts) {
    struct Case {
        KeyPress press;
        const char* text;  // nullptr: no key text from the key-down
        // The length is given by hand because a two-byte text starts with a zero byte, where
        // measuring it as a C string would stop at 0.
        int length;
    };
    auto k = [](Key key, bool shift = false, bool ctrl = false, bool alt = false) {
        KeyPress p;
        p.key = key;
        p.shift = shift;
        p.ctrl = ctrl;
        p.alt = alt;
        return p;
    };
    // Layout is the character the key types and position is the key's place, so the two can
    // differ. With layout 'z' at position 'y', Ctrl gives 0x1A, the 26th control code, for z,
    // while Alt gives 0x15, the same code whatever letter the layout puts there.
    auto letter = [](char layout, char position, bool ctrl, bool alt) {
        KeyPress p;
        p.key = Key::letter;
        p.layout = layout;
        p.position = position;
        p.ctrl = ctrl;
        p.alt = alt;
        return p;
    };
    // Both digits carry Alt, digit0 by being copied from digit1. The codes run from '1' at 0x78,
    // with '0' last in the row: 0x78 + 9 = 0x81.
    KeyPress digit1 = k(Key::digit, false, false, true);
    digit1.position = '1';
    KeyPress digit0 = digit1;
    digit0.position = '0';
    for (const Case& c : {
             Case{k(Key::enter), "\r", 1},
             Case{k(Key::escape), "\x1b", 1},
             Case{k(Key::backspace), "\b", 1},
             Case{k(Key::tab), "\t", 1},
             Case{k(Key::tab, true), "\0\x0f", 2},
             Case{k(Key::up), "\0H", 2},
             Case{k(Key::down), "\0P", 2},
             Case{k(Key::left), "\0K", 2},
             Case{k(Key::right), "\0M", 2},
             Case{k(Key::home), "\0G", 2},
             Case{k(Key::end), "\0O", 2},
             Case{k(Key::page_up), "\0I", 2},
             Case{k(Key::page_down), "\0Q", 2},
             Case{k(Key::insert), "\0R", 2},
             Case{k(Key::del), "\0S", 2},
             Case{k(Key::f1), "\0;", 2},
             Case{k(Key::f10), "\0D", 2},
             Case{k(Key::f11), "\0\x85", 2},
             Case{k(Key::f12, true), "\0\x88", 2},
             Case{k(Key::f1, true), "\0T", 2},
             Case{k(Key::f1, false, true), "\0^", 2},
             Case{k(Key::f1, false, false, true), "\0h", 2},
             Case{k(Key::left, false, true), "\0s", 2},
             Case{k(Key::home, false, true), "\0w", 2},
             Case{k(Key::up, false, false, true), "\0\x98", 2},
             Case{letter('c', 'c', true, false), "\x03", 1},
             Case{letter('z', 'y', true, false), "\x1a", 1},  // QWERTZ: Ctrl follows the layout
             Case{letter('z', 'y', false, true), "\0\x15", 2}, // Alt follows the key's place
             Case{letter('a', 'a', false, true), "\0\x1e", 2},
             Case{letter('m', 'm', false, true), "\0\x32", 2},
             Case{digit1, "\0\x78", 2},
             Case{digit0, "\0\x81", 2},
             Case{letter('a', 'a', false, false), nullptr, 0},  // comes as typed text
             Case{k(Key::other), nullptr, 0},
         }) {
        auto text = bios_key_text(c.press);
        if (!c.text) {
            EXPECT_FALSE(text.has_value()) << int(c.press.key);
        } else {
            // The assertion ends the test here, since the next line dereferences the optional and
            // must not do so when it is empty.
            ASSERT_TRUE(text.has_value()) << int(c.press.key);
            // Building the string with its length keeps the leading zero byte; from the pointer
            // alone, every two-byte text would compare as empty.
            EXPECT_EQ(*text, std::string(c.text, std::size_t(c.length))) << int(c.press.key);
        }
    }
}

// The letters are written as UTF-8 in this source, so the file must stay in that encoding. Each
// two-byte letter must come out as one byte, in the order typed.
TEST(CodePage852, TypedTextBecomesItsBytes) {
    EXPECT_EQ(cp852_from_utf8("Az9 ~"), "Az9 ~");
    EXPECT_EQ(cp852_from_utf8("čćžšđ"), "\x9f\x86\xa7\xe7\xd0");
    EXPECT_EQ(cp852_from_utf8("ČĆŽŠĐ"), "\xac\x8f\xa6\xe6\xd1");
    // No such byte in the code page: that character gives nothing.
    EXPECT_EQ(cp852_from_utf8("a€b"), "ab");
    // 0xFF can't occur anywhere in UTF-8, so it is dropped rather than passed through as a code
    // page byte.
    EXPECT_EQ(cp852_from_utf8("\xff"), "");
}

struct TypedCase {
    const char* name;
    std::string utf8;
    std::string cp852;
};

// Failure messages show the case by this name, as its raw bytes may not be printable.
std::ostream& operator<<(std::ostream& out, const TypedCase& c) { return out << c.name; }

class TypedText : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedText, GivesTheCodePageBytesOfItsCharactersOnly) {
    EXPECT_EQ(svc::cp852_from_utf8(GetParam().utf8), GetParam().cp852);
}

// An overlong form spends more bytes than the character needs: C1 98 would decode to (1 << 6) +
// 0x18 = 0x58, the letter X, yet it must give nothing while the a and z around it stay. Some
// literals are split, as in "\x81" "b", because a hex escape would otherwise take the following
// letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Malformed, TypedText,
    testing::Values(
        TypedCase{"two_byte_overlong_letter", "a\xC1\x98z", "az"},
        TypedCase{"two_byte_overlong_slash", "\xC0\xAF", ""},
        TypedCase{"three_byte_overlong_letter", "\xE0\x81\x81", ""},
        TypedCase{"three_byte_overlong_of_c_caron", "\xE0\x84\x8D", ""},  // U+010D
        TypedCase{"four_byte_overlong_letter", "\xF0\x80\x81\x81" "b", "b"},
        TypedCase{"four_byte_overlong_of_c_caron", "\xF0\x80\x84\x8D", ""},  // U+010D
        TypedCase{"shortest_forms_stay", "\xC4\x8D" "A", "\x9f" "A"},  // c caron, A
        TypedCase{"cut_off_sequence", "x\xC4", "x"},
        TypedCase{"stray_continuation", "\x80y", "y"}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

}  // namespace
