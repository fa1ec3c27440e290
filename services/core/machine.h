// The one machine of a run: the raster, keyboard buffer, mouse driver,
// speaker queue, random generator and memory segment, over a backend; and
// what pacing decides, done. The free functions of services.h act on the
// current machine.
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
    Pacing pacing;
    std::deque<std::string> keys;
    MouseDriver mouse;
    // When the speaker's queue runs out, in backend time.
    double speaker_free = 0;

    // The one step where the program looks at the world (a key poll, the
    // timer): show_changes(), then the input that has arrived taken.
    void look();
    // A changed picture shown in its frame slot, the input that arrives
    // while it waits taken; or, when it shows nothing new, the wait for
    // the clock instead (Pacing::shows_nothing_new).
    void show_changes();
    // Before a palette write or a copy onto the shown page: drawing not yet
    // shown is shown first.
    void before_shown_change();

    // The program's output: any (drawing elsewhere, a key taken, a tune),
    // a change of the shown page, drawing on it, or its colours changed. A program that draws
    // for long without looking is given a look (and a short wait) here.
    void output();
    void changed_shown();
    void drew_on_shown();
    void recoloured();

    // A key poll that found nothing: its wait, as pacing says.
    void empty_poll();

    // Takes the input that has arrived into the buffer and the driver state.
    void take_input();
    // Waits until backend time t, taking input as it arrives.
    void wait_for(double t);
    // The mouse driver's request, interrupt 33h, on `registers`.
    void mouse_interrupt(RegisterBlock& registers);

private:
    // A wait of `seconds`, then the input taken.
    void pause(double seconds);
    // The look of a program that only draws: changes shown, a short wait.
    void breathe();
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
