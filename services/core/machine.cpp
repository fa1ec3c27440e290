// The machine of a run: its input and its waits.
#include "core/machine.h"

#include <cstdio>
#include <cstdlib>

#include "core/errors.h"

namespace svc {

namespace {

// Not owned: set_machine stores only the address, so the machine must outlive every service call
// made through it.
Machine* current = nullptr;

}  // namespace

Machine& machine() {
    if (!current) {
        std::fprintf(stderr, "sestica: a service was called outside a running program\n");
        std::abort();
    }
    return *current;
}

void set_machine(Machine* m) { current = m; }

// Puts a blank before each value, so the result can follow a word directly: {3, 40} gives " 3 40",
// an empty list "".
std::string trace_numbers(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += ' ' + std::to_string(v);
    return out;
}

Machine::Machine(Backend& b) : backend(b), raster(b.video_memory_kib()) {}

// Drains the backend's queue in order. A quit event throws ProgramEnd, so every wait that calls
// this can unwind instead of returning.
void Machine::take_input() {
    pacing.looked();
    InputEvent e;
    while (backend.next_input(e)) {
        switch (e.kind) {
        case InputEvent::Kind::key:
            // The BIOS keeps 15 keys; one more is dropped with a short beep.
            if (keys.size() >= key_buffer_size)
                backend.beep();
            else
                keys.push_back(e.key);
            break;
        case InputEvent::Kind::mouse_move: mouse.moved(e.x, e.y); break;
        case InputEvent::Kind::mouse_buttons: mouse.buttons_changed(e.buttons); break;
        case InputEvent::Kind::quit: throw ProgramEnd{e.status};
        }
    }
}

void Machine::look() {
    show_changes();
    take_input();
}

void Machine::show_changes() {
    if (!pacing.picture_changed()) return;
    Frame frame = raster.frame();
    if (pacing.shows_nothing_new(frame, !keys.empty())) {
        backend.wait_until(Pacing::clock_slot(backend.clock_moves_at(), backend.now()));
        take_input();
        return;
    }
    double due = pacing.slot_for(backend.now());
    // Input is taken on each round, so keys are queued and a quit ends the run even while a frame
    // waits for its slot. The frame was captured before the loop.
    while (backend.now() < due) {
        backend.wait_for_frame(due);
        take_input();
    }
    backend.show(pacing.shown(frame));
}

void Machine::before_shown_change() {
    if (pacing.drawn_unshown()) show_changes();
}

void Machine::output() {
    if (pacing.output()) breathe();
}

void Machine::changed_shown() {
    if (pacing.changed_shown()) breathe();
}

void Machine::drew_on_shown() {
    if (pacing.drew_on_shown()) breathe();
}

void Machine::recoloured() {
    if (pacing.recoloured()) breathe();
}

// The pause takes input, which is why poll_key looks at the buffer a second time after this call.
void Machine::empty_poll() {
    if (double wait = pacing.empty_poll(); wait > 0) pause(wait);
}

void Machine::pause(double seconds) {
    backend.wait_until(backend.now() + seconds);
    take_input();
}

void Machine::breathe() {
    show_changes();
    pause(Pacing::first_idle_wait);
}

// Loops because one wait may end before t. A time already reached returns at once, without taking
// input.
void Machine::wait_for(double t) {
    while (backend.now() < t) {
        backend.wait_until(t);
        take_input();
    }
}

void Machine::mouse_interrupt(RegisterBlock& r) {
    // A request costs its time; the picture drawn before it is shown first.
    show_changes();
    // Taken before the checks below, so refused requests cost the same time, and mouse events
    // arriving meanwhile reach the status.
    pause(Pacing::mouse_request_time);
    if (!backend.has_mouse() || r.ax != 3) return;
    mouse.status(backend.now(), r);
}

}  // namespace svc
