// The machine of a run and the service operations the programs call.
#include "machine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "errors.h"

namespace svc {

namespace {

Machine* current = nullptr;

constexpr double frame_slot = 1.0 / 60;        // one shown frame on a 60 Hz display
constexpr double first_idle_wait = 0.001;      // a poll that finds nothing waits this long,
constexpr double longest_idle_wait = 0.1;      // doubling while nothing happens, up to this
constexpr double mouse_request_time = 0.00005; // what one driver request takes

// A text for the trace: in double quotes, with \" \\ and \xHH for the rest.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

std::string numbers(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += ' ' + std::to_string(v);
    return out;
}

}  // namespace

Machine& machine() {
    if (!current) {
        std::fprintf(stderr, "sestica: a service was called outside a running program\n");
        std::abort();
    }
    return *current;
}

// ------------------------------------------------------------ the machine

Machine::Machine(Backend& b) : backend(b), raster(b.video_memory_kib()), origin(b.clock_origin()) {}

void Machine::take_input() {
    unlooked_ = 0;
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
        case InputEvent::Kind::mouse_buttons: mouse_buttons = e.buttons & 7; break;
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

void Machine::changed_shown() {
    dirty_ = true;
    output();
}

void Machine::sync() {
    if (!dirty_) return;
    // Frames are shown in slots of 1/60 s, at most one a slot.
    long slot = std::max(long(std::ceil(backend.now() / frame_slot - 1e-9)), last_slot_ + 1);
    wait_for(double(slot) * frame_slot);
    last_slot_ = slot;
    dirty_ = drawn_ = false;
    backend.show(raster.frame());
}

void Machine::drew_on_shown() {
    drawn_ = true;
    changed_shown();
}

void Machine::breathe() {
    sync();
    backend.wait_until(backend.now() + first_idle_wait);
    take_input();
}

void Machine::idle() {
    // The first empty poll after the program drew returns at once: a frame
    // loop keeps its pace from the frame slots, and nothing the devices send
    // lands unseen between one frame's last look at the mouse and the next
    // frame's first.
    if (outputs_ != outputs_at_empty_poll_) {
        outputs_at_empty_poll_ = outputs_;
        idle_wait_ = 0;
        return;
    }
    idle_wait_ = idle_wait_ == 0 ? first_idle_wait : std::min(idle_wait_ * 2, longest_idle_wait);
    backend.wait_until(backend.now() + idle_wait_);
    take_input();
}

void Machine::mouse_interrupt(RegisterBlock& r) {
    sync();
    backend.wait_until(backend.now() + mouse_request_time);
    take_input();
    if (!backend.has_mouse() || r.ax != 3) return;
    r.bx = std::uint16_t(mouse_buttons);
    r.cx = std::uint16_t(mouse_x);
    r.dx = std::uint16_t(mouse_y);
}

// ------------------------------------------------------------ clock and random

TimeOfDay time_of_day(const ClockOrigin& origin, double seconds) {
    long long ticks = (long long)std::floor(std::max(0.0, seconds) / clock_tick + 1e-9);
    long long h = origin.hundredths + ticks * 6553600 / 1193180;
    return {long(h / 8640000), long(h % 8640000)};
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

// ------------------------------------------------------------ screen services

void set_screen_mode(int mode, int colour_switch, int active_page, int visual_page) {
    Machine& m = machine();
    m.raster.set_mode(mode, colour_switch, active_page, visual_page);
    m.backend.trace("mode" + numbers({mode, active_page, visual_page}));
    m.changed_shown();
}

namespace {

// After an operation that drew on the active page.
void drew() {
    Machine& m = machine();
    if (m.raster.touches_visual())
        m.drew_on_shown();
    else
        m.output();
}

}  // namespace

void clear_screen() {
    machine().raster.clear();
    drew();
}

void locate_cursor(int row, int column) { machine().raster.locate(row, column); }

void print_text(std::string_view text) {
    Machine& m = machine();
    auto [row, column] = m.raster.print(text);
    m.backend.trace("print" + numbers({row, column}) + " " + quoted(text));
    drew();
}

void set_world_window(double x1, double y1, double x2, double y2, bool downward) {
    machine().raster.set_window(x1, y1, x2, y2, downward);
}

void draw_line(Point first, Point second, int colour, LineKind kind) {
    machine().raster.line(first, second, colour, kind);
    drew();
}

void draw_circle(Point centre, double radius, int colour) {
    machine().raster.circle(centre, radius, colour);
    drew();
}

void flood_fill(Point start, int paint, int border) {
    machine().raster.fill(start, paint, border);
    drew();
}

void copy_page(int source, int destination) {
    Machine& m = machine();
    // One copy onto the shown page per frame: a finished picture is shown
    // before the next one replaces it.
    if (destination == m.raster.visual_page() && m.drawn()) m.sync();
    m.raster.copy(source, destination);
    m.backend.trace("copy" + numbers({source, destination}));
    if (destination == m.raster.visual_page())
        m.drew_on_shown();
    else
        m.output();
}

void write_port(int port, int value) {
    Machine& m = machine();
    // A palette change after drawing shows the drawing first, in its colours.
    if (port == 0x3C9 && m.drawn()) m.sync();
    if (auto done = m.raster.out(port, value)) {
        Rgb c = m.raster.dac(*done);
        m.backend.trace("palette" + numbers({*done, c.r, c.g, c.b}));
        m.changed_shown();
    }
}

void set_palette_register(int index, int red, int green, int blue) {
    write_port(0x3C8, index);
    write_port(0x3C9, red);
    write_port(0x3C9, green);
    write_port(0x3C9, blue);
}

std::string number_text(double value) {
    float single = float(value);
    if (!std::isfinite(single)) illegal("number beyond single precision");
    std::string sign = single < 0 ? "-" : " ";
    if (single == 0) return " 0";
    // Seven significant digits, then the shortest form without trailing zeros.
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", std::fabs(double(single)));
    std::string digits = std::string(1, text[0]) + std::string(text + 2, 6);
    int exponent = std::atoi(text + 9);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int n = int(digits.size());
    if (exponent >= -2 && exponent < 7) {
        if (exponent >= 0) {
            if (n <= exponent + 1) return sign + digits + std::string(std::size_t(exponent + 1 - n), '0');
            return sign + digits.substr(0, std::size_t(exponent + 1)) + "." + digits.substr(std::size_t(exponent + 1));
        }
        return sign + "." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + e;
}

// ------------------------------------------------------------ input services

std::string poll_key() {
    Machine& m = machine();
    m.sync();
    m.take_input();
    if (m.keys.empty()) {
        m.idle();
        if (m.keys.empty()) return {};
    }
    std::string key = m.keys.front();
    m.keys.pop_front();
    m.backend.trace("key " + quoted(key));
    m.output();
    return key;
}

void call_software_interrupt(int number, const RegisterBlock& in, RegisterBlock& out) {
    if (number < 0 || number > 255) illegal("interrupt number out of range");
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

float read_timer() {
    Machine& m = machine();
    m.sync();
    m.take_input();
    auto reading = [&m] {
        return float(time_of_day(m.origin, m.backend.now()).hundredths) / 100.0f;
    };
    float value = reading();
    // The clock cannot move before its next tick: a program reading it again
    // without doing anything else waits for that tick.
    if (value == m.last_timer && !m.output_since_timer()) {
        double ticks = std::floor(m.backend.now() / clock_tick + 1e-9);
        m.backend.wait_until((ticks + 1) * clock_tick);
        m.take_input();
        value = reading();
    }
    m.last_timer = value;
    m.timer_read();
    return value;
}

std::string read_date() {
    Machine& m = machine();
    using namespace std::chrono;
    long days = time_of_day(m.origin, m.backend.now()).days;
    year_month_day d{sys_days{year_month_day{year{m.origin.year}, month{unsigned(m.origin.month)},
                                             day{unsigned(m.origin.day)}}} +
                     std::chrono::days{days}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u-%04d", unsigned(d.month()), unsigned(d.day()), int(d.year()));
    return text;
}

// ------------------------------------------------------------ sound

void play_music_string(std::string_view music) {
    Machine& m = machine();
    auto entries = m.music.parse(music);
    m.output();
    if (entries.empty()) return;
    m.sync();
    double start = 0, end = std::max(m.backend.now(), m.speaker_free);
    for (const SpeakerEntry& e : entries) {
        start = end;
        end = start + e.units * sound_unit;
        m.backend.sound({start, e.hz, e.units});
    }
    m.speaker_free = end;
    // Foreground music: back to the program once only the last entry is
    // left and it has at most one tick of the speaker clock to run.
    m.wait_for(std::max(start, end - speaker_tick));
}

// ------------------------------------------------------------ random

void seed_random_generator(double seed) { machine().random.seed(seed); }

float next_random_number() { return machine().random.next(); }

// ------------------------------------------------------------ end

void end_program() {
    Machine& m = machine();
    m.backend.silence();
    m.speaker_free = 0;
    if (m.raster.mode() != 0) m.raster.set_mode(0, 0, 0, 0);
    throw ProgramEnd{0};
}

int run_on(Backend& backend, const char* name, void (*main_routine)()) {
    Machine m(backend);
    current = &m;
    int status = 0;
    try {
        try {
            main_routine();
            end_program();
        } catch (const ProgramEnd& e) {
            status = e.status;
            backend.trace("exit " + std::to_string(status));
        } catch (const IllegalFunctionCall& e) {
            status = 5;
            backend.trace("error \"Illegal function call\"");
            std::fprintf(stderr, "Illegal function call\n");
            if (!e.detail.empty()) std::fprintf(stderr, "%s: %s\n", name, e.detail.c_str());
            backend.trace("exit " + std::to_string(status));
        }
    } catch (const RunStopped& s) {
        status = s.status;
    }
    backend.finish(status);
    current = nullptr;
    return status;
}

int run_program(const char* name, void (*main_routine)()) {
    std::unique_ptr<Backend> backend;
    try {
        backend = make_backend(name);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.message.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return run_on(*backend, name, main_routine);
}

}  // namespace svc
