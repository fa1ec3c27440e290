// sestica-wayland-pointer: a pointer for a wlroots compositor that has none
// (a headless one), through its virtual pointer protocol
// (zwlr_virtual_pointer_manager_v1, described here by hand: Debian ships
// no copy of it). Plugged into the seat of $WAYLAND_DISPLAY, it waits until
// the seat's clients have taken it, then does what its arguments say, in
// order, and is unplugged when it ends:
//   move X Y     the pointer to X,Y of the output layout (WIDTHxHEIGHT, below)
//   click        the left button pressed and released
//   wait MS      milliseconds
//   sestica-wayland-pointer WIDTHxHEIGHT COMMAND...
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

extern const wl_interface virtual_pointer_interface;

const wl_interface* create_types[] = {&wl_seat_interface, &virtual_pointer_interface};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", no_types},
};
const wl_interface manager_interface = {"zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};

// The requests in the protocol's order: their numbers are their places.
const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},          {"motion_absolute", "uuuuu", no_types}, {"button", "uuu", no_types},
    {"axis", "uuf", no_types},            {"frame", "", no_types},                {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types},        {"axis_discrete", "uufi", no_types},    {"destroy", "", no_types},
};
const wl_interface virtual_pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, nullptr};

enum : std::uint32_t { motion_absolute = 1, button = 2, frame = 4, destroy = 8 };
constexpr std::uint32_t left_button = 0x110;  // BTN_LEFT

struct Globals {
    wl_proxy* manager = nullptr;
    wl_seat* seat = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, manager_interface.name) == 0)
        g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
    else if (std::strcmp(interface, "wl_seat") == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{global, global_remove};

std::uint32_t now_ms() {
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void wait_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    if (argc < 2 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: sestica-wayland-pointer WIDTHxHEIGHT [move X Y | click | wait MS]...\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "sestica-wayland-pointer: no Wayland display\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &g);
    wl_display_roundtrip(display);
    if (!g.manager || !g.seat) {
        std::fprintf(stderr, "sestica-wayland-pointer: the compositor has no virtual pointer\n");
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(g.manager, 0, &virtual_pointer_interface, g.seat, nullptr);
    wl_display_roundtrip(display);
    // The seat's clients are told of a pointer and take it.
    wait_ms(300);
    for (int i = 2; i < argc; ++i) {
        std::string command = argv[i];
        if (command == "move" && i + 2 < argc) {
            auto x = std::uint32_t(std::atoi(argv[i + 1])), y = std::uint32_t(std::atoi(argv[i + 2]));
            i += 2;
            wl_proxy_marshal(pointer, motion_absolute, now_ms(), x, y, std::uint32_t(width), std::uint32_t(height));
            wl_proxy_marshal(pointer, frame);
        } else if (command == "click") {
            for (std::uint32_t state : {1u, 0u}) {
                wl_proxy_marshal(pointer, button, now_ms(), left_button, state);
                wl_proxy_marshal(pointer, frame);
                wl_display_roundtrip(display);
                wait_ms(50);
            }
        } else if (command == "wait" && i + 1 < argc) {
            wait_ms(std::atol(argv[++i]));
        } else {
            std::fprintf(stderr, "sestica-wayland-pointer: what is \"%s\"?\n", command.c_str());
            return 2;
        }
        wl_display_roundtrip(display);
    }
    wl_proxy_marshal(pointer, destroy);
    wl_proxy_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
