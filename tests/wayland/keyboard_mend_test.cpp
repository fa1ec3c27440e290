// The mended lookup of a key's symbols, as SDL calls it: a layout the
// compositor has not named yet is the keymap's first, for keymaps of one
// layout and of more; named layouts are looked up as libxkbcommon does.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "desktop/wayland_keyboard.h"

namespace {

struct LayoutCase {
    const char* layouts;
    xkb_layout_index_t layout;
    xkb_keysym_t expected;  // of the key right of T (Y on a US keyboard, Z on a German one)
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.layouts << " layout " << c.layout; }

class WaylandKeyLookup : public testing::TestWithParam<LayoutCase> {};

TEST_P(WaylandKeyLookup, GivesTheSymbolOfTheLayoutMeant) {
    svc::desktop::wayland_window_opened();
    const LayoutCase& c = GetParam();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    ASSERT_NE(context, nullptr);
    xkb_rule_names names{"evdev", "pc105", c.layouts, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr) << "no keymap for " << c.layouts << " (xkb-data)";
    const xkb_keycode_t key_y = 21 + 8;
    const xkb_keysym_t* syms = nullptr;
    ASSERT_EQ(xkb_keymap_key_get_syms_by_level(keymap, key_y, c.layout, 0, &syms), 1);
    EXPECT_EQ(syms[0], c.expected);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WaylandKeyLookup,
    testing::Values(LayoutCase{"us", XKB_LAYOUT_INVALID, XKB_KEY_y}, LayoutCase{"de", XKB_LAYOUT_INVALID, XKB_KEY_z},
                    LayoutCase{"us,de", XKB_LAYOUT_INVALID, XKB_KEY_y}, LayoutCase{"de,us", XKB_LAYOUT_INVALID, XKB_KEY_z},
                    LayoutCase{"us,de", 1, XKB_KEY_z}, LayoutCase{"us,de", 0, XKB_KEY_y},
                    // Past the last layout wraps round, as libxkbcommon has it.
                    LayoutCase{"us,de", 2, XKB_KEY_y}, LayoutCase{"us,de", 3, XKB_KEY_z}));

}  // namespace
