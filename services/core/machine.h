// The one machine of a run: the raster, keyboard buffer, mouse driver,
// speaker queue, random generator and memory segment, over a backend.
// The free functions of services.h act on the current machine.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/memory.h"
#include "core/mouse_driver.h"
#include "core/music.h"
#include "core/pacing.h"
#include "core/random.h"
#include "core/raster.h"
#include "kit/backend.h"
#include "kit/quoting.h"

namespace svc {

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
    MouseDriver mouse;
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
