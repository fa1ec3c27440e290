// A browser's key-downs (KeyboardEvent's code, key and modifiers) as the
// key texts the BIOS gives. No browser here: plain values in, texts out.
#pragma once

#include <string>
#include <vector>

namespace svc::web {

struct DomKeyDown {
    std::string code;  // the key's place: "KeyA", "Digit1", "ArrowUp", "Numpad8"
    std::string key;   // what it means in the user's layout: "a", "č", "Enter"
    bool shift = false, ctrl = false, alt = false;
    bool altgr = false;  // AltGraph is held: Ctrl and Alt only make the character
};

// The key texts one key-down gives, in order: the BIOS's own text for the
// key, or else the typed character in code page 852; none for a key that
// gives nothing (a modifier alone, a dead key, a character code page 852 lacks).
std::vector<std::string> key_texts(const DomKeyDown& down);

}  // namespace svc::web
