// The one machine of a run: the raster, keyboard buffer, mouse driver,
// clock, speaker queue, random generator and memory segment, over a backend.
// The free functions of services.h act on the current machine.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "backend.h"
#include "memory.h"
#include "music.h"
#include "pacing.h"
#include "quoting.h"
#include "raster.h"

namespace svc {

// The random generator: a 24-bit linear congruential state.
class RandomGenerator {
public:
    void seed(double x);
    float next();
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_ = 0x50000;
};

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
    Pacing pacing{*this};
    std::deque<std::string> keys;
    int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
    // Every press shows to at least one status request. A tap (a press
    // released before any request saw it) shows as pressed to the first
    // request after it and to every request less than `shortest_press`
    // after that one, then released: a program that compares two readings
    // a frame apart sees it come and go, and one that reads its registers
    // in a burst of requests sees it in all of them.
    static constexpr double shortest_press = 0.008;
    int mouse_unseen = 0;      // pressed since the last request
    int mouse_taps = 0;        // released unseen, still to be shown
    int mouse_taps_seen = 0;   // of those, shown to a request already
    double mouse_tap_shown_at[3] = {0, 0, 0};
    // When the speaker's queue runs out, in backend time.
    double speaker_free = 0;

    // Takes the input that has arrived into the buffer and the driver state.
    void take_input();
    // Waits until backend time t, taking input as it arrives.
    void wait_for(double t);
    // The mouse driver's request, interrupt 33h, on `registers`.
    void mouse_interrupt(RegisterBlock& registers);
};

// The machine of the running program; aborts outside run_program.
Machine& machine();
// Makes `m` the running machine (null: none).
void set_machine(Machine* m);

// " 1 2 3": numbers for a trace line.
std::string trace_numbers(std::initializer_list<int> values);

// Runs `main_routine` on `backend` as run_program does.
int run_on(Backend& backend, const char* name, void (*main_routine)());

}  // namespace svc
