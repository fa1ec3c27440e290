// The renderer probe: a child makes an accelerated SDL renderer, reads the
// OpenGL renderer's name and writes one byte back through a pipe.
#include "desktop/renderer_probe.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace svc::desktop {

namespace {

pid_t child = -1;
int answer_fd = -1;
int answer = -1;  // -1 not known yet, 0 no graphics card, 1 one renders

bool emulated_graphics_card(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get) return true;
    const char* r = reinterpret_cast<const char*>(get(0x1F01));  // the renderer's name
    if (!r) return true;
    return std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") || std::strstr(r, "Software Rasterizer") ||
           std::strstr(r, "swrast");
}

// The child's whole life: one byte, '1' when a graphics card renders.
[[noreturn]] void ask(int fd) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    // An emulated card must not start a pool of drawing threads to be asked.
    setenv("LP_NUM_THREADS", "0", 0);
    char byte = '0';
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
        SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (r && !emulated_graphics_card(r)) byte = '1';
    }
    ssize_t written = write(fd, &byte, 1);
    _exit(written == 1 ? 0 : 1);
}

void reap(bool kill_it) {
    if (child <= 0) return;
    if (kill_it) kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    child = -1;
}

}  // namespace

bool graphics_device_in(const char* dev) {
    // The kernel's drawing devices (cards and render nodes of every driver),
    // and NVIDIA's own for its driver without them.
    std::string dri = std::string(dev) + "/dri";
    if (DIR* d = opendir(dri.c_str())) {
        bool found = false;
        while (dirent* e = readdir(d))
            if (!std::strncmp(e->d_name, "card", 4) || !std::strncmp(e->d_name, "renderD", 7)) found = true;
        closedir(d);
        if (found) return true;
    }
    if (DIR* d = opendir(dev)) {
        bool found = false;
        while (dirent* e = readdir(d))
            if (!std::strncmp(e->d_name, "nvidia", 6)) found = true;
        closedir(d);
        if (found) return true;
    }
    return false;
}

void start_renderer_probe() {
    if (child > 0 || answer >= 0) return;
    // No drawing device, no graphics card to ask about: what would render
    // is an emulated one, and the answer is known at once.
    if (!graphics_device_in("/dev")) {
        answer = 0;
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        answer = 0;
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ask(fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        answer = 0;
        return;
    }
    child = pid;
    answer_fd = fds[0];
}

bool graphics_card_renders() {
    if (answer < 0 && answer_fd < 0) start_renderer_probe();
    if (answer < 0) {
        pollfd p{answer_fd, POLLIN, 0};
        int ready;
        do ready = poll(&p, 1, 5000);
        while (ready < 0 && errno == EINTR);
        char byte = '0';
        answer = ready > 0 && read(answer_fd, &byte, 1) == 1 && byte == '1' ? 1 : 0;
        close(answer_fd);
        answer_fd = -1;
        reap(ready <= 0);
    }
    return answer == 1;
}

void end_renderer_probe() {
    if (answer_fd >= 0) {
        close(answer_fd);
        answer_fd = -1;
    }
    reap(true);
    if (answer < 0) answer = 0;
}

}  // namespace svc::desktop
