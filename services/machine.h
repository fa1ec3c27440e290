// The one machine of a run: the raster, keyboard buffer, mouse driver,
// clock, speaker queue, random generator and memory segment, over a backend.
// The free functions of services.h act on the current machine.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "backend.h"
#include "memory.h"
#include "music.h"
#include "raster.h"

namespace svc {

// One PC clock tick, 65536 / 1193180 s.
inline constexpr double clock_tick = 65536.0 / 1193180.0;

// The random generator: a 24-bit linear congruential state.
class RandomGenerator {
public:
    void seed(double x);
    float next();
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_ = 0x50000;
};

// Hundredths since midnight and days passed, at a time given in whole ticks.
struct TimeOfDay {
    long days;
    long hundredths;
};
TimeOfDay time_of_day(const ClockOrigin& origin, double seconds);

// The keyboard's type-ahead buffer, as the BIOS keeps it.
inline constexpr std::size_t key_buffer_size = 15;

class Machine {
public:
    explicit Machine(Backend& backend);

    Backend& backend;
    Raster raster;
    MusicPlayer music;
    RandomGenerator random;
    MemorySegment memory;
    std::deque<std::string> keys;
    int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
    ClockOrigin origin;

    // Takes the input that has arrived into the buffer and the driver state.
    void take_input();
    // Waits until backend time t, taking input as it arrives.
    void wait_for(double t);
    // A point where the program looks at the world (input, clock, sound): a
    // picture it changed is shown first, in the next free frame slot.
    void sync();
    // Something on the shown page changed (mode, palette, copy) ...
    void changed_shown();
    // ... or was drawn there.
    void drew_on_shown();
    // Drawing on the shown page that is not shown yet.
    bool drawn() const { return drawn_; }
    // Any output: the next empty poll starts a new idle run.
    void output() {
        ++outputs_;
        if (++unlooked_ >= outputs_between_looks) breathe();
    }
    // Waits a short while for input when polls keep finding nothing.
    void idle();
    // The mouse driver's request, interrupt 33h, on `registers`.
    void mouse_interrupt(RegisterBlock& registers);

    // The clock reading a program last took, and whether it did anything since.
    float last_timer = -1;
    void timer_read() { outputs_at_timer_ = outputs_; }
    bool output_since_timer() const { return outputs_ != outputs_at_timer_; }

    // When the speaker's queue runs out, in backend time.
    double speaker_free = 0;

private:
    bool dirty_ = false;   // the shown page differs from the last frame shown
    bool drawn_ = false;   // ... because something was drawn on it
    long last_slot_ = -1;  // frame slot (1/60 s) of the last frame shown
    double idle_wait_ = 0;
    long outputs_ = 0, outputs_at_timer_ = -1, outputs_at_empty_poll_ = -1;
    // A program that only draws still lets time and input move on: after
    // this many outputs without a look at the world, the machine looks itself.
    static constexpr long outputs_between_looks = 4096;
    long unlooked_ = 0;
    void breathe();
};

// The machine of the running program; null outside run_program.
Machine& machine();

// Runs `main_routine` on `backend` as run_program does.
int run_on(Backend& backend, const char* name, void (*main_routine)());

}  // namespace svc
