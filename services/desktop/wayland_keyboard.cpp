// The two functions SDL calls that this unit defines in the program, each
// handing on to the library's own (found after the program in the lookup
// order): libxkbcommon's lookup of a key's symbols, and libwayland-client's
// listener set-up, which gives each keyboard SDL takes a listener of ours in
// front of SDL's.
#include "desktop/wayland_keyboard.h"

#include <dlfcn.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct xkb_keymap;

extern "C" int xkb_keymap_key_get_syms_by_level(xkb_keymap* keymap, std::uint32_t key, std::uint32_t layout,
                                                std::uint32_t level, const std::uint32_t** syms);

namespace svc::desktop {

namespace {

// libxkbcommon's "no layout" (XKB_LAYOUT_INVALID).
constexpr std::uint32_t no_layout = 0xffffffffu;

template <class Function>
Function library_own(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The keys SDL itself sends from an "enter" (the modifiers), and the locks,
// whose press would turn them over: Linux input codes.
bool modifier_or_lock(std::uint32_t key) {
    switch (key) {
    case 29: case 97:    // Ctrl
    case 42: case 54:    // Shift
    case 56: case 100:   // Alt, AltGr
    case 125: case 126:  // the logo keys
    case 58: case 69: case 70: return true;  // Caps, Num and Scroll Lock
    default: return false;
    }
}

// SDL's keyboard listener, and the keyboard SDL took last.
const wl_keyboard_listener* sdl = nullptr;
struct Newest {
    wl_keyboard* keyboard = nullptr;
    bool entered = false;
    // Taken while a window was open: the keys its first "enter" lists
    // were pressed on it.
    bool plugged_in = false;
    std::vector<std::uint32_t> held;      // to be sent, after its modifiers
    std::vector<std::uint32_t> replayed;  // sent as presses, not yet released
    std::uint32_t time = 0;               // its last key's time
} newest;
bool window_open = false;

// The held keys as presses, once the modifiers they were pressed with are
// known. Their time is the keyboard's last: SDL measures a key's repeats
// from its press to its release by the keyboard's clock.
void press_held(void* data, wl_keyboard* keyboard, std::uint32_t serial) {
    std::vector<std::uint32_t> held;
    held.swap(newest.held);
    for (std::uint32_t key : held) {
        sdl->key(data, keyboard, serial, newest.time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        newest.replayed.push_back(key);
    }
}

void on_keymap(void* data, wl_keyboard* keyboard, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    sdl->keymap(data, keyboard, format, fd, size);
}

void on_enter(void* data, wl_keyboard* keyboard, std::uint32_t serial, wl_surface* surface, wl_array* keys) {
    sdl->enter(data, keyboard, serial, surface, keys);
    if (keyboard != newest.keyboard || newest.entered || !surface) return;
    newest.entered = true;
    if (!newest.plugged_in) return;
    const auto* key = static_cast<const std::uint32_t*>(keys->data);
    for (std::size_t i = 0; i < keys->size / sizeof *key; ++i)
        if (!modifier_or_lock(key[i])) newest.held.push_back(key[i]);
}

void on_leave(void* data, wl_keyboard* keyboard, std::uint32_t serial, wl_surface* surface) {
    if (keyboard == newest.keyboard) {
        newest.held.clear();
        newest.replayed.clear();
    }
    sdl->leave(data, keyboard, serial, surface);
}

void on_key(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
            std::uint32_t state) {
    if (keyboard == newest.keyboard) {
        if (!newest.held.empty()) press_held(data, keyboard, serial);
        auto replayed = std::find(newest.replayed.begin(), newest.replayed.end(), key);
        if (replayed != newest.replayed.end() && state == WL_KEYBOARD_KEY_STATE_RELEASED) {
            // Released at the time it was said pressed: the repeats SDL
            // made while it was held are all there are.
            newest.replayed.erase(replayed);
            time = newest.time;
        } else {
            newest.time = time;
        }
    }
    sdl->key(data, keyboard, serial, time, key, state);
}

void on_modifiers(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t depressed,
                  std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    sdl->modifiers(data, keyboard, serial, depressed, latched, locked, group);
    if (keyboard == newest.keyboard && !newest.held.empty()) press_held(data, keyboard, serial);
}

void on_repeat_info(void* data, wl_keyboard* keyboard, std::int32_t rate, std::int32_t delay) {
    sdl->repeat_info(data, keyboard, rate, delay);
}

const wl_keyboard_listener ours = {on_keymap, on_enter, on_leave, on_key, on_modifiers, on_repeat_info};

}  // namespace

void wayland_window_opened() { window_open = true; }

}  // namespace svc::desktop

using namespace svc::desktop;

// A key looked up before the compositor has named the layout is looked up
// in the first: libxkbcommon 1.5 would wrap "no layout" into one past the
// last of a key with one layout.
extern "C" int xkb_keymap_key_get_syms_by_level(xkb_keymap* keymap, std::uint32_t key, std::uint32_t layout,
                                                std::uint32_t level, const std::uint32_t** syms) {
    using Lookup = int (*)(xkb_keymap*, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint32_t**);
    static const Lookup own = library_own<Lookup>("xkb_keymap_key_get_syms_by_level");
    if (!own) {
        *syms = nullptr;
        return 0;
    }
    return own(keymap, key, layout == no_layout ? 0 : layout, level, syms);
}

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
    using AddListener = int (*)(wl_proxy*, void (**)(void), void*);
    static const AddListener own = library_own<AddListener>("wl_proxy_add_listener");
    if (!own) return -1;
    const auto* listener = reinterpret_cast<const wl_keyboard_listener*>(implementation);
    const char* kind = wl_proxy_get_class(proxy);
    // SDL's keyboards only: one listener, each keyboard taken after the
    // one before it is gone.
    if (!kind || std::strcmp(kind, "wl_keyboard") != 0 || (sdl && listener != sdl)) return own(proxy, implementation, data);
    sdl = listener;
    newest = {};
    newest.keyboard = reinterpret_cast<wl_keyboard*>(proxy);
    newest.plugged_in = window_open;
    return own(proxy, reinterpret_cast<void (**)(void)>(const_cast<wl_keyboard_listener*>(&ours)), data);
}
