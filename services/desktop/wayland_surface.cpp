// The Wayland window's pixels: a surface of the program's own, and up to
// four shared-memory buffers of the compositor's, each told what changed
// since it was last shown; the compositor's answers on a queue of this
// unit's own, dispatched here.
#include "desktop/wayland_surface.h"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace svc::desktop {

namespace {

// Finds SDL's Wayland display and surface for the window and binds wl_shm. After that, surface()
// hands out one lasting SDL surface to draw in, and send() copies the drawing from it into a
// buffer that is not busy, then attaches and commits that buffer. Buffers share the pixels' width,
// height and pitch, so a change of size drops them all. Release events arrive only while the
// private queue is dispatched, which happens as send() looks for a buffer.
constexpr std::size_t most_buffers = 4;

// The smallest rectangle around both, an empty one adding nothing: {0,0,10,10} with {20,0,5,5}
// gives {0,0,25,10}. The gap it takes in only costs some copying, since the pixels hold the whole
// drawing.
SDL_Rect united(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

}  // namespace

struct WaylandSurface::Connection {
    struct Buffer {
        wl_buffer* buffer = nullptr;
        void* memory = MAP_FAILED;
        std::size_t size = 0;
        bool busy = false;    // the compositor reads it
        SDL_Rect behind{};    // what changed since it was last shown
    };

    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    SDL_Window* window = nullptr;
    SDL_Surface* pixels = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;

    // What lives on the queue goes before the queue itself. The display, surface and window belong
    // to SDL and are left alone.
    ~Connection() {
        drop_buffers();
        if (pixels) SDL_FreeSurface(pixels);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        if (queue) wl_event_queue_destroy(queue);
    }

    void drop_buffers() {
        for (auto& b : buffers) {
            if (b->buffer) wl_buffer_destroy(b->buffer);
            if (b->memory != MAP_FAILED) munmap(b->memory, b->size);
        }
        buffers.clear();
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* c = static_cast<Connection*>(data);
        // The first wl_shm announced is kept. What is bound here inherits the registry's queue,
        // and so do the pools and buffers made from it.
        if (!c->shm && std::strcmp(interface, "wl_shm") == 0)
            c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
    static void global_remove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registry_listener{global, global_remove};

    // `data` points at a Buffer held by unique_ptr, so its address stays good when the vector
    // grows.
    static void released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
    static constexpr wl_buffer_listener buffer_listener{released};

    // A buffer of the pixels' size in shared memory; null where none can be had.
    Buffer* new_buffer() {
        auto b = std::make_unique<Buffer>();
        b->size = std::size_t(pixels->pitch) * std::size_t(pixels->h);
        int fd = memfd_create("sestica-window", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        // A new memfd has no length; touching mapped pages past its end would raise SIGBUS.
        if (ftruncate(fd, off_t(b->size)) != 0) {
            close(fd);
            return nullptr;
        }
        b->memory = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (b->memory == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(b->size));
        b->buffer = wl_shm_pool_create_buffer(pool, 0, pixels->w, pixels->h, pixels->pitch, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, and libwayland sent its own duplicate of the
        // descriptor, so both can go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        if (!b->buffer) {
            // Buffer has no destructor and this one is not yet in the list, so drop_buffers would
            // never unmap it.
            munmap(b->memory, b->size);
            return nullptr;
        }
        wl_buffer_add_listener(b->buffer, &buffer_listener, b.get());
        // New, it holds nothing drawn.
        b->behind = {0, 0, pixels->w, pixels->h};
        buffers.push_back(std::move(b));
        return buffers.back().get();
    }

    // One the compositor does not read: free, new, or waited for.
    Buffer* free_buffer() {
        for (int tries = 0; tries < 2; ++tries) {
            // Takes in releases already queued, without blocking. Only with four buffers busy does
            // the roundtrip below wait, and the second pass then looks again.
            if (wl_display_dispatch_queue_pending(display, queue) < 0) return nullptr;
            for (auto& b : buffers)
                if (!b->busy) return b.get();
            if (buffers.size() < most_buffers) return new_buffer();
            if (wl_display_roundtrip_queue(display, queue) < 0) return nullptr;
        }
        return nullptr;
    }
};

WaylandSurface::WaylandSurface(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    // Held locally until all has succeeded: an early return destroys what was made and leaves c_
    // null, which ok() reports.
    auto c = std::make_unique<Connection>();
    c->display = info.info.wl.display;
    c->surface = info.info.wl.surface;
    c->window = window;
    c->queue = wl_display_create_queue(c->display);
    if (!c->queue) return;
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(c->display));
    if (!display) return;
    // Set on a wrapper, so the registry is born on this queue while SDL's own display proxy stays
    // on its queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), c->queue);
    c->registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    if (!c->registry) return;
    wl_registry_add_listener(c->registry, &Connection::registry_listener, c.get());
    if (wl_display_roundtrip_queue(c->display, c->queue) < 0 || !c->shm) return;
    c_ = std::move(c);
}

WaylandSurface::~WaylandSurface() = default;

bool WaylandSurface::ok() const { return c_ != nullptr; }

SDL_Surface* WaylandSurface::surface() {
    if (!c_) return nullptr;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(c_->window, &w, &h);
    if (c_->pixels && c_->pixels->w == w && c_->pixels->h == h) return c_->pixels;
    // An earlier surface() pointer is dead after this; a window of no size yields null, and send()
    // then does nothing.
    c_->drop_buffers();
    if (c_->pixels) SDL_FreeSurface(c_->pixels);
    c_->pixels = w > 0 && h > 0 ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888) : nullptr;
    return c_->pixels;
}

void WaylandSurface::send(const SDL_Rect* r) {
    if (!c_ || !c_->pixels) return;
    const SDL_Surface* s = c_->pixels;
    SDL_Rect all{0, 0, s->w, s->h}, part = r ? *r : all;
    if (!SDL_IntersectRect(&part, &all, &part)) return;
    Connection::Buffer* b = c_->free_buffer();
    if (!b) return;
    // The buffer gets what changed since it was shown, and the others this
    // part as well.
    SDL_Rect copy = united(b->behind, part);
    for (auto& other : c_->buffers) other->behind = united(other->behind, part);
    // Cleared after the loop, which added the part to this buffer too. If A shows P, B is behind
    // by P; when B next shows Q, it copies P and Q together.
    b->behind = {};
    auto* to = static_cast<std::uint8_t*>(b->memory);
    const auto* from = static_cast<const std::uint8_t*>(s->pixels);
    for (int y = copy.y; y < copy.y + copy.h; ++y) {
        std::size_t at = std::size_t(y) * std::size_t(s->pitch) + std::size_t(copy.x) * 4;
        std::memcpy(to + at, from + at, std::size_t(copy.w) * 4);
    }
    b->busy = true;
    wl_surface_attach(c_->surface, b->buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(c_->surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        // Only the new part is damaged, not all that was copied: the rest was already on screen
        // from another buffer.
        wl_surface_damage_buffer(c_->surface, part.x, part.y, part.w, part.h);
    } else {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(c_->window, &ww, &wh);
        // The older request counts in window units. At scale 2, x=5 and w=2 become x=2 and w=2:
        // the extra 1 covers what rounding x down would cut off.
        int scale = ww > 0 ? std::max(1, s->w / ww) : 1;
        wl_surface_damage(c_->surface, part.x / scale, part.y / scale, (part.w + scale - 1) / scale + 1,
                          (part.h + scale - 1) / scale + 1);
    }
    wl_surface_commit(c_->surface);
    wl_display_flush(c_->display);
}

}  // namespace svc::desktop
