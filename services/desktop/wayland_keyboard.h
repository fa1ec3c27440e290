// SDL's Wayland keyboard, kept whole while keyboards come and go: a seat
// whose only keyboard is plugged in (a virtual one, a Bluetooth keyboard
// reconnecting, a KVM switch) gives a window that has the focus a new
// keyboard whose first "enter" lists the keys already pressed on it. SDL
// 2.26 then looks those keys up in the keyboard's layout before the
// compositor has named the layout, which libxkbcommon turns into a read
// past the key's layouts (a crash, now and then), and it never sends them
// as presses (a key lost). This unit stands between SDL and the two
// libraries (libwayland-client, libxkbcommon) in the process's symbol
// lookup: a layout not yet named is the first, and the keys pressed on a
// keyboard plugged in while the window had had the keyboard are sent as
// the presses they were. Nothing changes for X, nor for a keyboard that
// was there before the window.
#pragma once

namespace svc::desktop {

#ifdef SESTICA_HAVE_WAYLAND
// A window is open from now on: a keyboard taken later was plugged in
// while it was. Window::open calls it; it also keeps the unit, and with
// it the two functions, in the program.
void wayland_window_opened();
#else
inline void wayland_window_opened() {}
#endif

}  // namespace svc::desktop
