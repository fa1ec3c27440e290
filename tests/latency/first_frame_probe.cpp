// Measures how soon a program shows its first picture: from starting the
// process to its window mapped on $DISPLAY and to the first pixel of the
// picture in it, read back from the X server every millisecond (nine
// rows and nine columns across the window, so that asking costs the
// server little). With no window manager the window is a child of the root.
//
//   sestica-first-frame [--runs N] COMMAND...
//
// where each COMMAND is a program's path or --sdl, a plain SDL2 program
// opening the same 1280x960 window without GL (as
// SDL_FRAMEBUFFER_ACCELERATION=0 asks). The commands' runs are interleaved,
// one of each in turn, so that a machine's load falls on all alike.
// Prints one line a run, the least, median and most of each figure for each
// command, and each one's median first picture against the plain
// program's, when it is among them.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The plain SDL2 program: a 1280x960 window filled with one colour as soon
// as it opens and again every 1/60 s, as a game's loop does, until it is
// ended.
int plain_sdl_window() {
    // Its pixels go to the window as our software path's do, not through GL.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960, 0);
    if (!w) return 1;
    for (;;) {
        SDL_Surface* s = SDL_GetWindowSurface(w);
        if (!s) return 1;
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 0));
        SDL_UpdateWindowSurface(w);
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 16) && e.type == SDL_QUIT) break;
    }
    SDL_Quit();
    return 0;
}

// The first mapped child of the root at least 320 pixels wide; 0 if none.
Window mapped_window(Display* d, int& width, int& height) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width >= 320) {
            found = children[i];
            width = a.width;
            height = a.height;
        }
    }
    if (children) XFree(children);
    return found;
}

bool lit(XImage* image) {
    if (!image) return false;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (XGetPixel(image, x, y) & 0xFFFFFF) return true;
    return false;
}

// Whether any of nine rows and nine columns across the window shows
// anything but black.
bool shows_a_picture(Display* d, Window w, int width, int height) {
    for (int k = 1; k <= 9; ++k) {
        XImage* row = XGetImage(d, w, 0, height * k / 10, unsigned(width), 1, AllPlanes, ZPixmap);
        XImage* column = XGetImage(d, w, width * k / 10, 0, 1, unsigned(height), AllPlanes, ZPixmap);
        bool seen = lit(row) || lit(column);
        if (row) XDestroyImage(row);
        if (column) XDestroyImage(column);
        if (seen) return true;
    }
    return false;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

struct Run {
    double mapped = -1, picture = -1;
};

Run measure(Display* d, const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    double t0 = seconds_now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
    double until = t0 + 10;
    Window w = 0;
    int width = 0, height = 0;
    while (seconds_now() < until) {
        // A window that went away was the last run's, going late.
        XWindowAttributes a;
        if (w && (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)) w = 0;
        if (!w && (w = mapped_window(d, width, height))) r.mapped = seconds_now() - t0;
        if (w && shows_a_picture(d, w, width, height)) {
            r.picture = seconds_now() - t0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The window gone before the next run.
    for (int i = 0; i < 1000 && mapped_window(d, width, height); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r;
}

// The runs' figures where it was seen, least first.
std::vector<double> seen_in(const std::vector<double>& all) {
    std::vector<double> v;
    for (double t : all)
        if (t >= 0) v.push_back(t);
    std::sort(v.begin(), v.end());
    return v;
}

double median_of(const std::vector<double>& all) {
    std::vector<double> v = seen_in(all);
    return v.empty() ? -1 : v[v.size() / 2];
}

// The least, median and most of the runs where it was seen; returns the
// median, -1 when it was never seen.
double summary(const char* what, const std::vector<double>& all) {
    std::vector<double> v = seen_in(all);
    if (v.empty()) {
        std::printf("  %s: never seen\n", what);
        return -1;
    }
    std::printf("  %s: min %.1f ms, median %.1f ms, max %.1f ms (seen in %zu of %zu runs)\n", what, v.front() * 1000,
                v[v.size() / 2] * 1000, v.back() * 1000, v.size(), all.size());
    return v[v.size() / 2];
}

// One command measured: its name as printed, its argv, its runs.
struct Subject {
    std::string name;
    std::vector<std::string> command;
    std::vector<double> mapped, picture;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::vector<Subject> subjects;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain-window") return plain_sdl_window();
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--sdl") {
            // The plain program runs as this one's own copy.
            char self[4096];
            ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n <= 0) return 1;
            self[n] = 0;
            subjects.push_back({"plain SDL2 program without GL", {self, "--plain-window"}, {}, {}});
        } else {
            subjects.push_back({a.substr(a.rfind('/') + 1), {a}, {}, {}});
        }
    }
    if (subjects.empty()) {
        std::fprintf(stderr, "usage: sestica-first-frame [--runs N] PROGRAM|--sdl...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "sestica-first-frame: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    for (int i = 0; i < runs; ++i) {
        for (Subject& s : subjects) {
            Run r = measure(d, s.command);
            std::printf("run %d, %s: window mapped %.1f ms, first picture %.1f ms\n", i + 1, s.name.c_str(),
                        r.mapped * 1000, r.picture * 1000);
            s.mapped.push_back(r.mapped);
            s.picture.push_back(r.picture);
        }
    }
    double plain = -1;
    for (const Subject& s : subjects)
        if (s.command.size() > 1) plain = median_of(s.picture);
    bool all_seen = true;
    for (const Subject& s : subjects) {
        std::printf("%s:\n", s.name.c_str());
        summary("window mapped", s.mapped);
        double first = summary("first picture", s.picture);
        if (plain > 0 && first > 0 && s.command.size() == 1)
            std::printf("  first picture / the plain SDL2 program's: %.2fx (medians; goal <= 1.3x: %s)\n", first / plain,
                        first / plain <= 1.3 ? "met" : "MISSED");
        all_seen = all_seen && std::count(s.picture.begin(), s.picture.end(), -1.0) == 0;
    }
    XCloseDisplay(d);
    return all_seen ? 0 : 1;
}
