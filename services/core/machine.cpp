// The machine of a run: its input, its waits, the mouse driver, the clock's
// arithmetic and the random generator.
#include "machine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "errors.h"

namespace svc {

namespace {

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

std::string trace_numbers(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += ' ' + std::to_string(v);
    return out;
}

Machine::Machine(Backend& b) : backend(b), raster(b.video_memory_kib()) {}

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
        case InputEvent::Kind::mouse_move:
            mouse_x = e.x;
            mouse_y = e.y;
            break;
        case InputEvent::Kind::mouse_buttons: {
            int now = e.buttons & 7, pressed = now & ~mouse_buttons, released = mouse_buttons & ~now;
            mouse_taps |= released & mouse_unseen;
            mouse_taps_seen &= ~(released & mouse_unseen);
            mouse_unseen = (mouse_unseen | pressed) & ~released;
            mouse_buttons = now;
            break;
        }
        case InputEvent::Kind::quit: throw ProgramEnd{e.status};
        }
    }
}

void Machine::wait_for(double t) {
    while (backend.now() < t) {
        backend.wait_until(t);
        take_input();
    }
}

void Machine::mouse_interrupt(RegisterBlock& r) {
    pacing.mouse_request();
    if (!backend.has_mouse() || r.ax != 3) return;
    double now = backend.now();
    for (int b = 0; b < 3; ++b) {
        int bit = 1 << b;
        if (!(mouse_taps & bit)) continue;
        if (!(mouse_taps_seen & bit)) {
            mouse_taps_seen |= bit;
            mouse_tap_shown_at[b] = now;
        } else if (now >= mouse_tap_shown_at[b] + shortest_press) {
            mouse_taps &= ~bit;
        }
    }
    r.bx = std::uint16_t(mouse_buttons | mouse_taps);
    mouse_unseen = 0;
    r.cx = std::uint16_t(mouse_x);
    r.dx = std::uint16_t(mouse_y);
}

ClockOrigin clock_at(const ClockOrigin& origin, double seconds) {
    using namespace std::chrono;
    long long ticks = (long long)std::floor(std::max(0.0, seconds) / clock_tick + 1e-9);
    long long h = origin.hundredths + ticks * 6553600 / 1193180;
    sys_days date = sys_days{year_month_day{year{origin.year}, month{unsigned(origin.month)}, day{unsigned(origin.day)}}} +
                    days{h / 8640000};
    year_month_day d{date};
    return {int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())), long(h % 8640000)};
}

ClockOrigin local_time_now() {
    auto wall = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm local = *std::localtime(&t);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    long second = std::min(local.tm_sec, 59);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            ((long(local.tm_hour) * 60 + local.tm_min) * 60 + second) * 100 + long(ms / 10)};
}

ClockOrigin dos_clock_at(const ClockOrigin& local) {
    return clock_of_day(local.year, local.month, local.day, double(local.hundredths) / 100);
}

ClockOrigin clock_of_day(int year, int month, int day, double seconds_since_midnight) {
    long long ticks = (long long)std::floor(std::max(0.0, seconds_since_midnight) / clock_tick + 1e-9);
    long long h = std::min<long long>(ticks * 6553600 / 1193180, 8639999);
    return {year, month, day, long(h)};
}

void RandomGenerator::seed(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::uint32_t word = std::uint32_t((bits >> 48) ^ (bits >> 32)) & 0xFFFF;
    state_ = (state_ & 0xFF) | word << 8;
}

float RandomGenerator::next() {
    state_ = std::uint32_t((std::uint64_t(state_) * 16598013 + 12820163) & 0xFFFFFF);
    return float(state_) / 16777216.0f;
}

}  // namespace svc
