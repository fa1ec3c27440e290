// The web page's keys: KeyboardEvent names into the BIOS key texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "web/dom_keys.h"

namespace {

using svc::web::DomKeyDown;
using svc::web::key_texts;

// Checks key_texts against a table of key-downs and the texts each must give. A row holds a
// DomKeyDown, built by plain or with from the key's place, its meaning and the modifiers held, and
// the expected texts, where ext spells the keys that have no character. GoogleTest runs the one
// test body once for each row, and the rows share no state.
struct KeyCase {
    const char* name;
    DomKeyDown down;
    // Empty means that the key must give nothing at all.
    std::vector<std::string> texts;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

DomKeyDown plain(const char* code, const char* key) { return {code, key}; }
// The flags are positional: shift, ctrl, alt, then altgr. Two of them swapped would still compile
// and test another key.
DomKeyDown with(const char* code, const char* key, bool shift, bool ctrl, bool alt, bool altgr = false) {
    return {code, key, shift, ctrl, alt, altgr};
}
// Builds the NUL by count, because a string made from the literal "\0" would be empty. ext(0x48)
// is the two bytes 00 48.
std::string ext(int scan) { return std::string(1, '\0') + char(scan); }

// Ctrl with a letter expects its number in the alphabet, taken from the key's meaning: "a" typed
// at KeyQ gives 1. Alt with a letter expects the scan code of the key's place instead. Letters
// outside ASCII expect a single code page 852 byte, not their UTF-8 bytes.
const KeyCase key_cases[] = {
    {"a letter types itself", plain("KeyA", "a"), {"a"}},
    {"Shift+A types the capital", with("KeyA", "A", true, false, false), {"A"}},
    {"a shifted digit types its sign", with("Digit1", "!", true, false, false), {"!"}},
    {"Space", plain("Space", " "), {" "}},
    {"Ctrl+C is code 3", with("KeyC", "c", false, true, false), {"\x03"}},
    {"Ctrl takes the layout's letter", with("KeyQ", "a", false, true, false), {"\x01"}},
    {"Alt+X is its scan code by place", with("KeyX", "x", false, false, true), {ext(0x2D)}},
    {"Ctrl+2 is NUL 3", with("Digit2", "2", false, true, false), {ext(0x03)}},
    {"Enter", plain("Enter", "Enter"), {"\r"}},
    {"the keypad's Enter", plain("NumpadEnter", "Enter"), {"\r"}},
    {"Esc", plain("Escape", "Escape"), {"\x1b"}},
    {"Backspace", plain("Backspace", "Backspace"), {"\b"}},
    {"Tab", plain("Tab", "Tab"), {"\t"}},
    {"Shift+Tab", with("Tab", "Tab", true, false, false), {ext(0x0F)}},
    {"Up", plain("ArrowUp", "ArrowUp"), {ext(0x48)}},
    {"Delete", plain("Delete", "Delete"), {ext(0x53)}},
    {"F1", plain("F1", "F1"), {ext(0x3B)}},
    {"F12", plain("F12", "F12"), {ext(0x86)}},
    {"Ctrl+F1", with("F1", "F1", false, true, false), {ext(0x5E)}},
    {"keypad 8 without Num Lock is Up", plain("Numpad8", "ArrowUp"), {ext(0x48)}},
    {"keypad 8 with Num Lock types 8", plain("Numpad8", "8"), {"8"}},
    {"Croatian c with caron in code page 852", plain("Semicolon", "\u010d"), {"\x9f"}},
    {"Croatian Z with caron in code page 852", with("Backslash", "\u017d", true, false, false), {"\xa6"}},
    {"AltGr types its character, Ctrl and Alt aside", with("KeyQ", "\\", false, true, true, true), {"\\"}},
    {"a modifier alone gives nothing", plain("ShiftLeft", "Shift"), {}},
    {"a dead key gives nothing", plain("Equal", "Dead"), {}},
    {"a character code page 852 lacks gives nothing", plain("KeyE", "\u20ac"), {}},
    {"Ctrl with a key that has no Ctrl form gives nothing", with("Period", ".", false, true, false), {}},
    // What the page's controls send: a key's place and meaning, as typed.
    {"the throw key is Space", plain("Space", " "), {" "}},
    {"plus is Shift and the equals key", with("Equal", "+", true, false, false), {"+"}},
    // What the device's own keyboard gives the page's text field: the
    // characters typed, without a key's place.
    {"a character typed on the device's keyboard", plain("", "q"), {"q"}},
    {"a capital typed on the device's keyboard", plain("", "Q"), {"Q"}},
    {"a Croatian letter typed on the device's keyboard", plain("", "\u0161"), {"\xe7"}},
    // Its key-downs name no key: the characters come through the field.
    {"a device keyboard's key-down without a name gives nothing", plain("", "Unidentified"), {}},
};

class KeyTexts : public testing::TestWithParam<KeyCase> {};

// Compares whole vectors, so a text too many or in the wrong order fails as well.
TEST_P(KeyTexts, AreTheBiosOnes) { EXPECT_EQ(key_texts(GetParam().down), GetParam().texts); }

// The tests are numbered by row, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTexts, testing::ValuesIn(key_cases));

}  // namespace
