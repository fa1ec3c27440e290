// The boundary between the portable services and the machine they run on.
//
// Everything that is behaviour (the raster, key texts, music strings, the
// memory segment) lives above this line; a backend only shows frames, hands
// over input, keeps time, sounds tones and closes down. Three backends exist:
// the scripted one (virtual time, input from a script, trace and pictures
// written out), the desktop one (a real window, speaker, keyboard, mouse)
// and the web page's; null_backend.h is the least a backend can be, and
// forwarding_backend.h the base of a wrapper around one. Every call is
// pure: a backend answers each itself, a wrapper forwards what it does not
// change.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "kit/rect.h"
#include "kit/status.h"

namespace svc {

// One palette register: red, green and blue, each 0..63.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture to show. Pixels are colour numbers 0..15, row by row; `colours`
// gives the palette register each colour number shows at this moment.
// The services keep the frame they show (kit/kept_frame.h): the pixel span
// of a frame handed to show() stays valid until the next show() or the
// run's end, so a backend holds the frame to draw it again or capture it
// and copies nothing.
struct Frame {
    int width = 0;
    int height = 0;
    bool text_mode = false;  // mode 0: the text screen, not a graphics mode
    std::span<const std::uint8_t> pixels;
    std::array<Rgb, 16> colours{};
    // The pixels that differ from the frame shown before: the whole frame
    // for the first, or after one of another size or mode; empty when only
    // the colours changed, or nothing did.
    Rect changed;
};

// Input as the devices give it, in arrival order.
struct InputEvent {
    enum class Kind { key, mouse_move, mouse_buttons, quit };
    Kind kind = Kind::key;
    std::string key;   // Kind::key: the key text (one byte, or NUL and a scan code)
    int x = 0, y = 0;  // Kind::mouse_move: driver position in pixels of the current mode
    int buttons = 0;   // Kind::mouse_buttons: bit 0 left, bit 1 right, bit 2 middle
    int status = 0;    // Kind::quit: the exit status the run ends with

    // Each kind made whole, as a backend hands it over.
    static InputEvent key_text(std::string text) {
        InputEvent e;
        e.key = std::move(text);
        return e;
    }
    static InputEvent moved(int x, int y) {
        InputEvent e;
        e.kind = Kind::mouse_move;
        e.x = x;
        e.y = y;
        return e;
    }
    static InputEvent buttons_held(int buttons) {
        InputEvent e;
        e.kind = Kind::mouse_buttons;
        e.buttons = buttons;
        return e;
    }
    static InputEvent quit_with(int status) {
        InputEvent e;
        e.kind = Kind::quit;
        e.status = status;
        return e;
    }
};

// The speaker clock: its tick is 2048 periods of the 1193180 Hz timer, and
// tone lengths count in units of 1.5 ticks (about 2.575 ms).
inline constexpr double speaker_tick = 2048.0 / 1193180.0;
inline constexpr double sound_unit = 1.5 * speaker_tick;

// One shown frame on a 60 Hz display: the services show at most one frame
// a slot, at the start of a slot.
inline constexpr double frame_slot = 1.0 / 60;

// A live backend's waits: one shorter than `short_wait` (a mouse driver
// request's) is a look at what arrived, not a sleep; and a program that
// polls has the window system (or the browser) asked at most once each
// `look_interval`.
inline constexpr double short_wait = 0.0005;
inline constexpr double look_interval = 0.001;

// One entry of the speaker's queue: a square wave of `hz`, or silence when
// `hz` is 0, for `units` sound units, starting at `start` seconds of
// backend time.
struct Tone {
    double start = 0;
    int hz = 0;
    int units = 0;
    // The entry's length in seconds.
    constexpr double seconds() const { return units * sound_unit; }
    constexpr double end() const { return start + seconds(); }
};

// A date and time of day as the DOS clock keeps them: the clock at backend
// time 0 (a run's origin), or any reading of it.
struct DosTime {
    int year = 2000, month = 1, day = 1;
    long hundredths = 0;  // since midnight, 0..8639999
    bool operator==(const DosTime&) const = default;
};

// One PC clock tick, 65536 / 1193180 s: the DOS clock moves in these.
inline constexpr double clock_tick = 65536.0 / 1193180.0;

// The first tick after backend time `t`: when a clock on virtual time,
// moved in whole ticks of its own time, next moves on.
inline double next_tick_after(double t) { return (std::floor(t / clock_tick + 1e-9) + 1) * clock_tick; }

// The DOS clock `seconds` after `origin`: whole ticks added to its time of
// day, the date moved on at each midnight passed and held at 2099-12-31
// (dos_date_in_range), as the desktop's clock is.
DosTime clock_at(const DosTime& origin, double seconds);

// The DOS clock at `seconds_since_midnight` of the date given: the time of
// day taken down to its tick, as the clock's hundredths count ticks.
DosTime clock_of_day(int year, int month, int day, double seconds_since_midnight);

// The system's local date and time of day now, to the hundredth (a leap
// second shows as the minute's last). For backends on a real machine.
DosTime local_time_now();

// The system's local time of day now, in seconds since midnight, to the
// fraction of a second (a leap second as the minute's last).
double local_seconds_now();

// Seconds from the local time of day `seconds_since_midnight` until the DOS
// clock showing it (dos_clock_at of its hundredth) next moves on: the next
// tick, or midnight.
double dos_clock_moves_in(double seconds_since_midnight);

// The years the DOS clock holds: a date outside them is none it can show
// or a script can give.
inline constexpr int dos_first_year = 1980, dos_last_year = 2099;

// `date` kept within the DOS clock's years: a date before 1980 is
// 1980-01-01, one after 2099 is 2099-12-31, the time of day kept.
DosTime dos_date_in_range(const DosTime& date);

// The DOS clock showing the local date and time `local`: its date kept in
// the clock's years (dos_date_in_range), its time of day taken down to its
// tick (clock_of_day).
DosTime dos_clock_at(const DosTime& local);

class Backend {
public:
    virtual ~Backend() = default;

    // Seconds since the run began. Never goes back. Called by every service
    // that needs the time (timer, music queue, frame pacing).
    virtual double now() = 0;

    // Returns once now() >= t, or earlier as soon as new input is waiting
    // (a key, a mouse change, a request to quit). Every wait in the services
    // goes through here: the scripted backend moves virtual time on, the
    // desktop backend sleeps on its event queue.
    virtual void wait_until(double t) = 0;

    // The wait before a changed picture is shown: `t` is the start of the
    // frame slot it is shown in. A backend on virtual time waits as in
    // wait_until. One on a real machine may return at once with now() moved
    // on to t, when t is the next slot's start and its display has shown
    // nothing in the current one: the frame and what follows it (a tone)
    // then go out at once, ahead of the wall clock by less than a slot,
    // and now() stands at t until the wall clock reaches it.
    virtual void wait_for_frame(double t) = 0;

    // Takes the oldest input event that has arrived by now(); false if none.
    virtual bool next_input(InputEvent& event) = 0;

    // Shows a finished picture. Called by the services at most once per
    // frame slot of 1/60 s, and only when the picture changed.
    virtual void show(const Frame& frame) = 0;

    // Queues a speaker entry; tones arrive in order, each starting no earlier
    // than the end of the one before.
    virtual void sound(const Tone& tone) = 0;

    // Silences the speaker at once, dropping queued entries (End program).
    virtual void silence() = 0;

    // The short beep of a full keyboard buffer.
    virtual void beep() = 0;

    // Whether a mouse driver is installed.
    virtual bool has_mouse() = 0;

    // KiB of display memory on the adapter.
    virtual int video_memory_kib() = 0;

    // The date and time of day at time 0 (the DOS clock at start).
    virtual DosTime clock_origin() = 0;

    // The DOS clock now, read by Read timer and Read date on every call. A
    // backend on virtual time keeps this, its origin moved on by now(); one
    // on a real machine reads the system's local date and time each call,
    // so the clock follows the system's (a daylight-saving change, a clock
    // that was set, a suspend), while pacing and waits keep now().
    virtual DosTime read_clock() = 0;

    // The backend time at which read_clock() next moves on. A backend on
    // virtual time moves its clock in whole ticks of its own time
    // (next_tick_after); one on a real machine asks the system's clock.
    virtual double clock_moves_at() = 0;

    // One line of the run's trace ("mode 9 1 0", "print 21 35 \"12:00\"").
    // The scripted backend writes it with the time in front (trace_line.h),
    // as the page does to its console under ?trace and the desktop to the
    // file SESTICA_TRACE names.
    virtual void trace(const std::string& line) = 0;
    // Whether trace() keeps what it is given: where it does not, the
    // services build no lines for it (a frame of a clock makes fifteen).
    virtual bool tracing() const = 0;

    // The program has ended with `status`: close the window, stop the sound,
    // keep what the run wrote. May throw RunStopped when that could not be
    // kept (the scripted backend's trace); its status then ends the run.
    virtual void finish(int status) = 0;
};

// Ends a run from inside a wait or a trace line (the script's stop, the
// run's time limit, a snap or the trace that could not be written);
// `status` is the process's exit status.
struct RunStopped {
    int status;
};

}  // namespace svc
