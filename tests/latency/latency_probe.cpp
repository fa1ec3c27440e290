// Measures a desktop program from the key to the sound and to the picture:
// the key is sent through XTest, the sound is recorded from a PulseAudio
// sink's monitor as the sink mixes it, and the picture is read back from the
// X screen, all against one monotonic clock.
//
//   sestica-latency PROGRAM [NOTES]
//
// Runs mondel (PROGRAM is its path) on $DISPLAY with its sound on
// $PULSE_SERVER's default sink, assigns its 15 keys, then plays NOTES
// (default 10) C notes one by one, the first note after the start among
// them, and prints, for each, the milliseconds
// from the key to the first sample of the note and to the first frame that
// shows its key pressed. The middle and the last note come after a long
// silence, in which the program must have closed its stream: the sound
// server counts its playback streams (pactl) before every key, and a note
// that opens the stream again is measured as the others are. Each
// note is checked against the speaker's own synthesis of it, sample for
// sample from its first to its last with silence on both sides: the sound
// device sleeps while nothing sounds, and a note that wakes it must lose
// no sample and click neither where the sound starts nor where it stops.
// Where a block reached the sound server late, the server played silence
// meanwhile and the rest of the note after it: such gaps are counted and
// printed, a measure of the machine's load, and the note is checked without
// them.
// Exit status 0 when every note was heard, seen and as synthesised.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "kit/backend.h"
#include "kit/settings.h"
#include "kit/speaker.h"
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void pause_for(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// The sound server's playback streams now (the monitor's recording is none
// of them); -1 when pactl cannot say.
int playback_streams() {
    FILE* f = popen("pactl list short sink-inputs 2>/dev/null", "r");
    if (!f) return -1;
    int n = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) ++n;
    return pclose(f) == 0 ? n : -1;
}

// The monitor's samples on the monotonic clock, read 1 ms at a time and
// placed by their count on the sink's clock.
class Recorder {
public:
    static constexpr int rate = 48000;

    bool start(std::string& error) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = 2 * rate / 1000;  // 1 ms a read
        int err = 0;
        const char* sink = std::getenv("SESTICA_LATENCY_MONITOR");
        stream_ = pa_simple_new(nullptr, "sestica-latency", PA_STREAM_RECORD, sink ? sink : "@DEFAULT_MONITOR@",
                                "monitor", &spec, nullptr, &attr, &err);
        if (!stream_) {
            error = pa_strerror(err);
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (stream_) pa_simple_free(stream_);
        stream_ = nullptr;
    }

    // The time of the first sample after `from` louder than `threshold`; -1 if none.
    double first_sound_after(double from, double threshold = 0.02) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            double t = time_of(i);
            if (t >= from && std::abs(samples_[i]) > threshold * 32767) return t;
        }
        return -1;
    }

    // The pitch of the sound that starts at `from`, from its zero crossings
    // over the next `length` seconds.
    double pitch_after(double from, double length = 0.03) {
        std::lock_guard<std::mutex> lock(mutex_);
        double first = -1, last = -1;
        int crossings = 0, sign = 0;
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            double t = time_of(i);
            if (t < from || t > from + length) continue;
            int v = samples_[i];
            if (std::abs(v) < 300) continue;
            int s = v > 0 ? 1 : -1;
            if (sign && s != sign) {
                if (first < 0) first = t;
                last = t;
                ++crossings;
            }
            sign = s;
        }
        return crossings > 2 && last > first ? (crossings - 1) / 2.0 / (last - first) : 0;
    }

    // Whether the sound that starts near `from` is `expected` (in units of
    // one 16-bit step) to within `tolerance` at every sample, for some
    // placement within a few samples of the first one heard, with
    // `quiet` samples of silence before and after it. Says what was found
    // in `why` when it is not.
    //
    // A block of the card's that reaches the sound server late is a gap:
    // the server plays silence meanwhile and then the rest of the note, no
    // sample of it lost or changed. Such gaps (runs of silence inside the
    // note, longer than any the wave has) are left out of the comparison
    // and counted in `gaps` and `gap_samples`: when they come is a matter
    // of the machine's load, what is played is the program's.
    bool matches(double from, const std::vector<double>& expected, int quiet, double tolerance, std::string& why,
                 int& gaps, long& gap_samples) {
        std::lock_guard<std::mutex> lock(mutex_);
        gaps = 0;
        gap_samples = 0;
        long first = -1;
        for (std::size_t i = 0; i < samples_.size(); ++i)
            if (time_of(i) >= from && samples_[i] != 0) {
                first = long(i);
                break;
            }
        if (first < 0) {
            why = "no sound";
            return false;
        }
        const long n = long(expected.size()), size = long(samples_.size());
        constexpr long shortest_gap = 8;  // the wave passes zero within a sample or two
        constexpr long lead = 8;          // how far before the first sound heard the note may begin
        if (first - quiet - lead < 0) {
            why = "too near the start of the recording";
            return false;
        }
        // The sound as played, its gaps taken out; where each was, a cut.
        std::vector<double> played(samples_.begin() + (first - quiet - lead), samples_.begin() + first);
        std::vector<long> cuts;
        for (long i = first, note = 0; i < size && note < n + quiet + 2;) {
            if (samples_[std::size_t(i)] == 0 && note < n - lead) {
                long j = i;
                while (j < size && samples_[std::size_t(j)] == 0) ++j;
                if (j - i >= shortest_gap && j < size) {
                    ++gaps;
                    gap_samples += j - i;
                    cuts.push_back(long(played.size()));
                    i = j;
                    continue;
                }
            }
            played.push_back(samples_[std::size_t(i)]);
            ++i;
            ++note;
        }
        played.resize(played.size() + std::size_t(quiet) + 4, 0.0);  // room for every placement's silence after
        auto want = [&](long k) { return k >= 0 && k < n ? expected[std::size_t(k)] : 0.0; };
        // The worst sample of the part of `played` from p to e against the
        // synthesis, sample q being the synthesis's q - at + shift.
        auto worst_of = [&](long p, long e, long at, long shift, long& where) {
            double worst = 0;
            for (long q = p; q < e; ++q) {
                double off = std::abs(played[std::size_t(q)] - want(q - at + shift));
                if (off > worst) worst = off, where = q - at + shift;
            }
            return worst;
        };
        const long heard = quiet + lead;  // where the first sound heard is in `played`
        double best = 1e9;
        long best_at = 0, best_k = 0;
        for (long at = heard - lead; at <= heard + 2; ++at) {
            if (at - quiet < 0) continue;
            // Part by part between the cuts: a zero of the wave beside a
            // gap may have gone with it, so each part after a cut may sit a
            // sample either side of where the one before left off.
            double worst = 0;
            long worst_k = 0, shift = 0, p = at - quiet;
            const long end = at + n + quiet;
            for (std::size_t c = 0; p < end - shift; ++c) {
                long e = std::min(c < cuts.size() ? cuts[c] : end - shift, end - shift);
                if (e <= p) continue;
                long where = 0, best_shift = shift;
                double part = worst_of(p, e, at, shift, where);
                if (c > 0)
                    for (long d : {shift - 1, shift + 1}) {
                        long w2 = 0;
                        double other = worst_of(p, std::min(e, end - d), at, d, w2);
                        if (other < part) part = other, where = w2, best_shift = d;
                    }
                shift = best_shift;
                if (part > worst) worst = part, worst_k = where;
                p = e;
            }
            if (worst < best) best = worst, best_at = at, best_k = worst_k;
        }
        if (best <= tolerance) return true;
        char text[240];
        std::snprintf(text, sizeof text,
                      "at best %.0f steps off (placed %ld samples from the first heard, at sample %ld; worst at its "
                      "sample %ld of %ld; %d gaps of %ld samples taken out)",
                      best, best_at - heard, first, best_k, n, gaps, gap_samples);
        why = text;
        return false;
    }

    // How many separate sounds (apart by more than `gap` seconds of quiet) were recorded.
    int sounds(double gap = 0.05) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        double last = -1e9;
        for (std::size_t i = 0; i < samples_.size(); ++i)
            if (std::abs(samples_[i]) > 600) {
                double t = time_of(i);
                if (t - last > gap) ++n;
                last = t;
            }
        return n;
    }

private:
    void run() {
        std::vector<std::int16_t> buffer(rate / 1000);
        while (running_) {
            int err = 0;
            if (pa_simple_read(stream_, buffer.data(), buffer.size() * 2, &err) < 0) break;
            double now = seconds_now();
            std::lock_guard<std::mutex> lock(mutex_);
            samples_.insert(samples_.end(), buffer.begin(), buffer.end());
            // The sink's clock is the system's, so sample k entered the
            // monitor at origin + k / rate; each read bounds the origin from
            // above (nothing is read before it is there), and the least bound
            // is the read that waited least. (The stream's own latency
            // figure is no help: on a monitor it counts down from a stale
            // value of some hundreds of milliseconds, one millisecond a
            // millisecond, and then stays at 0.)
            origin_ = std::min(origin_, now - double(samples_.size()) / rate);
        }
    }

    double time_of(std::size_t i) const { return origin_ + double(i) / rate; }

    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    double origin_ = 1e300;
};

Window find_window(Display* d, Window w, const char* name) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        bool same = std::strcmp(title, name) == 0;
        XFree(title);
        if (same) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = find_window(d, children[i], name);
    if (children) XFree(children);
    return found;
}

void key(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

// A part of the window, in its own pixels; empty for the whole window.
struct WindowPart {
    int x = 0, y = 0, width = 0, height = 0;
};

// How many pixels of colour `rgb` the window shows in `r` (every second
// one each way), or -1. The server may take its time to answer (it serves
// its other clients first), so the pixels are known to be on the screen
// only once the answer is here.
long count_colour(Display* d, Window w, unsigned long rgb, const WindowPart& r = {}) {
    WindowPart part = r;
    if (part.width <= 0 || part.height <= 0) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a)) return -1;
        part = {0, 0, a.width, a.height};
    }
    XImage* image = XGetImage(d, w, part.x, part.y, unsigned(part.width), unsigned(part.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    long n = 0;
    // The grid of every second pixel of the whole window, whatever the part.
    for (int y = part.y % 2; y < part.height; y += 2)
        for (int x = part.x % 2; x < part.width; x += 2)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) == rgb) ++n;
    XDestroyImage(image);
    return n;
}

// The pixels of colour `rgb` in `after` that were not in `before`: their box.
WindowPart newly_coloured(unsigned long rgb, XImage* before, XImage* after) {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (int y = 0; y < before->height && y < after->height; ++y)
        for (int x = 0; x < before->width && x < after->width; ++x)
            if ((XGetPixel(after, x, y) & 0xFFFFFF) == rgb && (XGetPixel(before, x, y) & 0xFFFFFF) != rgb) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

struct Stats {
    double min = 0, median = 0, max = 0;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sestica-latency MONDEL [NOTES]\n");
        return 2;
    }
    int notes = argc > 2 ? std::atoi(argv[2]) : 10;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "sestica-latency: no display\n");
        return 1;
    }
    Recorder recorder;
    std::string error;
    if (!recorder.start(error)) {
        std::fprintf(stderr, "sestica-latency: cannot record the monitor: %s\n", error.c_str());
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    pid_t pid = -1;
    char* child_argv[] = {argv[1], nullptr};
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, child_argv, environ) != 0) {
        std::fprintf(stderr, "sestica-latency: cannot start %s\n", argv[1]);
        return 1;
    }
    int status = 1;
    Window w = 0;
    for (int i = 0; i < 100 && !w; ++i, pause_for(0.1)) w = find_window(d, DefaultRootWindow(d), "mondel");
    if (!w) {
        std::fprintf(stderr, "sestica-latency: no mondel window\n");
    } else {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XRaiseWindow(d, w);
        pause_for(0.5);
        // The 15 keys: a to o; a is C.
        for (KeySym k = XK_a; k <= XK_o; ++k) {
            key(d, k);
            pause_for(0.08);
        }
        pause_for(1.0);
        // The note as the speaker makes it: mondel's C, 14 units of the
        // speaker clock, at the default level.
        std::vector<double> synthesised;
        {
            svc::Speaker speaker(Recorder::rate, svc::level_for_volume(svc::default_volume));
            auto length = std::int64_t(std::llround(14 * svc::sound_unit * Recorder::rate));
            speaker.play(0, length, std::make_shared<const svc::SquareTable>(523, Recorder::rate));
            std::vector<float> out(static_cast<std::size_t>(length));
            speaker.render(out.data(), int(out.size()));
            for (float v : out) synthesised.push_back(std::lrint(v * 32767.0));
        }
        std::vector<double> sound, picture, apart, reopened;
        int as_synthesised = 0, gapped_notes = 0, all_gaps = 0, closed_in_silence = 0, silences = 0;
        long all_gap_samples = 0;
        double hz = 0;
        long normal = -1;
        // Where the pressed key shows: the whole window is read at the first
        // note, only that part after it, so that a look takes less time.
        WindowPart key_part;
        for (int n = 0; n < notes; ++n) {
            // The middle and the last note after a long silence, with the
            // stream closed; the first note opens it.
            bool after_silence = n > 0 && (n == notes - 1 || n == notes / 2);
            if (after_silence) {
                pause_for(3.0);
                silences += 1;
            }
            int streams = playback_streams();
            if (after_silence && streams == 0) closed_in_silence += 1;
            // A pressed white key turns black: colour 0.
            const unsigned long pressed = 0x000000;
            normal = count_colour(d, w, pressed, key_part);
            XImage* before = nullptr;
            XWindowAttributes a{};
            if (key_part.width == 0 && XGetWindowAttributes(d, w, &a))
                before = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
            double t0 = seconds_now();
            key(d, XK_a);
            double seen = -1;
            while (seconds_now() - t0 < 0.5) {
                if (count_colour(d, w, pressed, key_part) > normal + 500) {
                    seen = seconds_now();
                    break;
                }
            }
            if (before) {
                XImage* after = seen >= 0 ? XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)
                                          : nullptr;
                if (after) {
                    WindowPart r = newly_coloured(pressed, before, after);
                    // A margin, and the grid of every second pixel kept.
                    if (r.width > 0) {
                        int x = std::max(0, r.x - 4) & ~1, y = std::max(0, r.y - 4) & ~1;
                        key_part = {x, y, std::min(a.width - x, r.width + 8 + (r.x - x)),
                                    std::min(a.height - y, r.height + 8 + (r.y - y))};
                    }
                    XDestroyImage(after);
                }
                XDestroyImage(before);
            }
            pause_for(0.5);
            double heard = recorder.first_sound_after(t0);
            std::string why, late;
            int gaps = 0;
            long gap_samples = 0;
            bool same = recorder.matches(t0, synthesised, Recorder::rate / 100, 2, why, gaps, gap_samples);
            as_synthesised += same;
            // The pitch of the first note heard whole, with no gap in it.
            if (hz == 0 && heard >= 0 && same && gaps == 0) hz = recorder.pitch_after(heard);
            if (same && gaps) {
                gapped_notes += 1;
                all_gaps += gaps;
                all_gap_samples += gap_samples;
                late = ", " + std::to_string(gaps) + " gap(s) of " + std::to_string(gap_samples) + " samples";
            }
            std::printf("note %d: sound %.1f ms, picture %.1f ms%s%s%s%s\n", n + 1,
                        heard >= 0 ? (heard - t0) * 1000 : -1.0, seen >= 0 ? (seen - t0) * 1000 : -1.0,
                        streams == 0 ? ", the stream opened by it" : "", late.c_str(),
                        same ? "" : ", not as synthesised: ", why.c_str());
            if (heard >= 0) sound.push_back((heard - t0) * 1000);
            if (heard >= 0 && streams == 0) reopened.push_back((heard - t0) * 1000);
            if (seen >= 0) picture.push_back((seen - t0) * 1000);
            if (heard >= 0 && seen >= 0) apart.push_back(std::abs(heard - seen) * 1000);
        }
        key(d, XK_Escape);
        std::printf("sounds recorded: %d\n", recorder.sounds());
        Stats s = stats(sound), p = stats(picture), a = stats(apart), r = stats(reopened);
        auto met = [](bool ok) { return ok ? "met" : "MISSED"; };
        std::printf("key to sound:    min %.1f  median %.1f  max %.1f ms (%zu of %d heard, %.0f Hz)"
                    "  goal median <= 3.5, max <= 6 ms, 523 Hz: %s\n",
                    s.min, s.median, s.max, sound.size(), notes, hz,
                    met(s.median <= 3.5 && s.max <= 6 && std::abs(hz - 523) <= 13));
        std::printf("key to sound, the stream opened by the note: min %.1f  median %.1f  max %.1f ms (%zu notes)\n",
                    r.min, r.median, r.max, reopened.size());
        std::printf("stream closed in the long silences: %d of %d\n", closed_in_silence, silences);
        std::printf("key to picture:  min %.1f  median %.1f  max %.1f ms (%zu of %d seen)  goal median <= 6 ms: %s\n",
                    p.min, p.median, p.max, picture.size(), notes, met(p.median <= 6));
        std::printf("sound to picture: min %.1f  median %.1f  max %.1f ms apart\n", a.min, a.median, a.max);
        std::printf("notes as synthesised, every sample, silence around: %d of %d\n", as_synthesised, notes);
        std::printf("gaps where a block came late (silence played, no sample lost): %d in %d of %d notes, %.1f ms in all\n",
                    all_gaps, gapped_notes, notes, all_gap_samples * 1000.0 / Recorder::rate);
        status = int(sound.size()) == notes && int(picture.size()) == notes && as_synthesised == notes &&
                         closed_in_silence == silences
                     ? 0
                     : 3;
    }
    for (int i = 0; i < 50; ++i, pause_for(0.1)) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            pid = -1;
            break;
        }
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    recorder.stop();
    XCloseDisplay(d);
    return status;
}
