// The input, clock and sound services: keyboard, mouse driver, memory
// segment and placed routines, timer and date, music strings, random numbers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/machine.h"

namespace svc {

// ------------------------------------------------------------ input

std::string poll_key() {
    Machine& m = machine();
    m.look();
    if (m.keys.empty()) {
        m.empty_poll();
        if (m.keys.empty()) return {};
    }
    std::string key = m.keys.front();
    m.keys.pop_front();
    if (m.backend.tracing()) m.backend.trace("key " + trace_quoted(key));
    m.output();
    return key;
}

void call_software_interrupt(int number, const RegisterBlock& in, RegisterBlock& out) {
    if (number < 0 || number > 255) illegal("interrupt number out of range");
    // The handler works on a copy, so `in` stays as it was unless the caller passes one block for
    // both. Interrupts other than 0x33 hand the registers back unchanged.
    RegisterBlock r = in;
    if (number == 0x33) machine().mouse_interrupt(r);
    out = r;
}

void write_memory_byte(long position, int value) { machine().memory.write(position, value); }

int read_memory_byte(long position) { return machine().memory.read(position); }

void call_machine_code(long position) {
    Machine& m = machine();
    m.memory.call(position, [&m](int number, RegisterBlock& r) {
        if (number == 0x33) m.mouse_interrupt(r);
    });
}

// ------------------------------------------------------------ clock

float read_timer() {
    Machine& m = machine();
    m.look();
    auto reading = [&m] { return float(m.backend.read_clock().hundredths) / 100.0f; };
    float value = reading();
    if (m.pacing.timer_must_tick(value)) {
        m.backend.wait_until(m.backend.clock_moves_at());
        m.take_input();
        value = reading();
    }
    m.pacing.timer_read(value);
    return value;
}

std::string read_date() {
    DosTime now = machine().backend.read_clock();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month, now.day, now.year);
    return text;
}

// ------------------------------------------------------------ sound

void play_music_string(std::string_view music) {
    Machine& m = machine();
    auto entries = m.music.parse(music);
    m.output();
    if (entries.empty()) return;
    m.show_changes();
    double start = 0, end = std::max(m.backend.now(), m.speaker_free);
    for (const SpeakerEntry& e : entries) {
        start = end;
        Tone tone{start, e.hz, e.units};
        end = start + tone.seconds();
        m.backend.sound(tone);
    }
    m.speaker_free = end;
    // Foreground music: back to the program once only the last entry is
    // left and it has at most one tick of the speaker clock to run.
    m.wait_for(std::max(start, end - speaker_tick));
}

// ------------------------------------------------------------ random

void seed_random_generator(double seed) { machine().random.seed(seed); }

float next_random_number() { return machine().random.next(); }

}  // namespace svc
