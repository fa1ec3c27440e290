// The default memory segment, the mouse driver's request, and the real-mode
// interpreter on the placed mouse routine and on bad bytes.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/machine.h"
#include "machine_run.h"
#include "core/memory.h"
#include "scripted/scripted_backend.h"
#include "services.h"

namespace {

using machine_run::run_with;

// The mouse status routine: AX = 3, INT 33h, BX CX DX to 0AAAh 0BBBh 0CCCh, RETF.
const int mouse_routine[18] = {0xB8, 0x03, 0x00, 0xCD, 0x33, 0x89, 0x1E, 0xAA, 0x0A,
                               0x89, 0x0E, 0xBB, 0x0B, 0x89, 0x16, 0xCC, 0x0C, 0xCB};

int word_at(long p) { return svc::read_memory_byte(p) | svc::read_memory_byte(p + 1) << 8; }

struct Probe {
    int buttons = -1, x = -1, y = -1;
};

Probe probe() {
    for (int i = 0; i < 18; ++i) svc::write_memory_byte(100 + i, mouse_routine[i]);
    svc::call_machine_code(100);
    return {word_at(2730), word_at(3003), word_at(3276)};
}

TEST(MouseRoutine, StoresButtonsAndPositionAsWordsLowByteFirst) {
    Probe p;
    run_with("at 0 move 300 -2\nat 0 press left\nat 0 press middle", [&] { p = probe(); });
    EXPECT_EQ(p.buttons, 5);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 0xFFFE);  // -2 as a 16-bit word
}

TEST(MouseRoutine, FollowsTheDriverFromCallToCall) {
    Probe first, second;
    run_with("at 0 move 10 20\nat 0.5 move 11 20\nat 0.5 press right", [&] {
        first = probe();
        svc::machine().wait_for(1.0);
        second = probe();
    });
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.buttons, 0);
    EXPECT_EQ(second.x, 11);
    EXPECT_EQ(second.buttons, 2);
}

TEST(MouseRoutine, WithoutADriverTheRegistersStayAsTheyWere) {
    Probe p;
    run_with("no-mouse\nat 0 move 10 20", [&] { p = probe(); });
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST(SoftwareInterrupt, OnlyMouseFunctionThreeAnswers) {
    struct Case {
        int number;
        std::uint16_t ax;
        bool answers;
    };
    const Case cases[] = {{0x33, 3, true}, {0x33, 0, false}, {0x33, 4, false}, {0x10, 3, false}, {0x21, 3, false}};
    for (const auto& c : cases) {
        svc::RegisterBlock r;
        run_with("at 0 move 7 8\nat 0 press left", [&] {
            r.ax = c.ax;
            r.bx = 0x1111;
            r.cx = 0x2222;
            r.dx = 0x3333;
            r.si = 0x4444;
            svc::call_software_interrupt(c.number, r, r);
        });
        EXPECT_EQ(r.bx, c.answers ? 1 : 0x1111) << c.number << " " << c.ax;
        EXPECT_EQ(r.cx, c.answers ? 7 : 0x2222);
        EXPECT_EQ(r.dx, c.answers ? 8 : 0x3333);
        EXPECT_EQ(r.si, 0x4444);
        EXPECT_EQ(r.ax, c.ax);
    }
    int status = run_with("", [] {
        svc::RegisterBlock r;
        svc::call_software_interrupt(256, r, r);
    });
    EXPECT_EQ(status, 5);
}

// What each status request shows of presses and releases between requests.
// A press and release between two requests less than 100 ms apart (the
// program is watching) still show: pressed at the second request and at
// every request less than 8 ms after that one, then released. In a longer
// stretch without requests they are not remembered. Times in milliseconds;
// each request itself takes 0.05 ms.
struct TapCase {
    const char* name;
    const char* script;
    std::vector<double> requests_ms;
    std::vector<int> buttons;  // BX at each request
};

void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

// Requests as the programs make them: `per_frame` at each frame slot from
// `first` to `last` (1/60 s apart). tarvel makes 2 a frame: the end of one
// frame's drawing and the start of the next. A fader's full step makes 8 at
// the slot its fill is shown: its exit test's 5, then the next step's 3.
struct Frames {
    int first, last, per_frame;
};

std::vector<double> requests_at(std::initializer_list<Frames> frames) {
    std::vector<double> out;
    for (const Frames& f : frames)
        for (int slot = f.first; slot <= f.last; ++slot) out.insert(out.end(), std::size_t(f.per_frame), slot * 1000.0 / 60);
    return out;
}

std::vector<int> showing(std::initializer_list<std::pair<int, int>> runs) {  // (buttons, how many requests)
    std::vector<int> out;
    for (auto [buttons, count] : runs) out.insert(out.end(), std::size_t(count), buttons);
    return out;
}

class MouseTap : public testing::TestWithParam<TapCase> {};

TEST_P(MouseTap, EachRequestShowsTheButtonsAndTapsWhileWatched) {
    const TapCase& c = GetParam();
    std::vector<int> seen;
    run_with(c.script, [&] {
        for (double ms : c.requests_ms) {
            svc::machine().wait_for(ms / 1000.0);
            svc::RegisterBlock r;
            r.ax = 3;
            svc::call_software_interrupt(0x33, r, r);
            seen.push_back(r.bx);
        }
    });
    EXPECT_EQ(seen, c.buttons);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MouseTap,
    testing::Values(
        TapCase{"tap_between_requests", "at 0.100 press left\nat 0.105 release left", {90, 110, 130}, {0, 1, 0}},
        TapCase{"held_press_as_before", "at 0.100 press left\nat 0.250 release left", {50, 200, 300}, {0, 1, 0}},
        TapCase{"two_taps_show_once", "at 0.100 press left\nat 0.105 release left\nat 0.110 press left\n"
                                      "at 0.115 release left", {90, 120, 140}, {0, 1, 0}},
        TapCase{"tap_waits_for_the_next_request", "at 0.100 press right\nat 0.105 release right",
                {50, 90, 110, 130}, {0, 0, 2, 0}},
        TapCase{"tap_beside_a_held_button", "at 0.010 press left\nat 0.100 press middle\nat 0.105 release middle",
                {90, 110, 130}, {1, 5, 1}},
        TapCase{"release_and_press_again_between_requests",
                "at 0.010 press left\nat 0.100 release left\nat 0.105 press left", {50, 200}, {1, 1}},
        TapCase{"release_alone", "at 0.010 press left\nat 0.100 release left", {50, 200}, {1, 0}},
        TapCase{"a_burst_of_requests_right_after_a_tap_all_see_it",
                "at 0.1000 press left\nat 0.1002 release left", {99, 100.5, 101, 101.5, 102, 130}, {0, 1, 1, 1, 1, 0}},
        TapCase{"a_tap_shows_until_its_shortest_press_is_over",
                "at 0.100 press left\nat 0.101 release left", {99, 102, 105, 109, 110}, {0, 1, 1, 1, 0}},
        TapCase{"a_tap_long_before_the_next_burst_shows_in_all_of_it",
                "at 0.100 press left\nat 0.101 release left", {99, 150, 150.5, 151, 157, 170}, {0, 1, 1, 1, 1, 0}},
        TapCase{"a_press_seen_while_held_is_released_as_it_is",
                "at 0.100 press left\nat 0.102 release left", {99, 101, 103}, {0, 1, 0}},
        // The bound: a stretch just shorter than 100 ms is watched, one just longer is not.
        TapCase{"a_tap_in_a_stretch_just_short_of_the_bound",
                "at 0.050 press left\nat 0.050 release left", {1, 99, 120}, {0, 1, 0}},
        TapCase{"a_tap_in_a_stretch_just_past_the_bound",
                "at 0.050 press left\nat 0.050 release left", {1, 102, 120}, {0, 0, 0}},
        // tarvel: a tap while a frame is drawn shows at its end and at the
        // next frame's start, and is gone at that frame's end; one between
        // the end of a frame and the start of the next shows at that start.
        TapCase{"tarvel_tap_inside_a_frame", "at 0.020 press left\nat 0.021 release left",
                requests_at({{1, 3, 2}}), {0, 0, 1, 1, 0, 0}},
        TapCase{"tarvel_tap_between_two_frames", "at 0.0334 press left\nat 0.0334 release left",
                requests_at({{1, 3, 2}}), {0, 0, 0, 1, 0, 0}},
        // serpak's full steps: a tap during step 100 shows to its exit test
        // and to the reference of step 101.
        TapCase{"serpak_tap_in_a_watching_step", "at 1.6600 press left\nat 1.6601 release left",
                requests_at({{99, 101, 8}}), showing({{0, 8}, {1, 8}, {0, 8}})},
        // serpak's first 64 steps make no request; its first reference is
        // taken as step 64 is shown. Nothing of what came before shows.
        TapCase{"serpak_press_and_release_in_its_first_segment", "at 0.2 press left\nat 0.9 release left",
                requests_at({{64, 66, 8}}), showing({{0, 24}})},
        TapCase{"serpak_press_and_release_at_one_instant_in_its_first_segment",
                "at 0.5 press left\nat 0.5 release left", requests_at({{64, 66, 8}}), showing({{0, 24}})},
        TapCase{"serpak_press_lasting_its_first_segment", "at 0.05 press left\nat 1.06 release left",
                requests_at({{64, 66, 8}}), showing({{0, 24}})},
        // A bare stretch after requests: a press and release at one instant
        // in it, and a press lasting through it, are not taps.
        TapCase{"press_and_release_at_one_instant_in_a_bare_stretch", "at 0.5 press left\nat 0.5 release left",
                requests_at({{1, 1, 8}, {64, 65, 8}}), showing({{0, 24}})},
        TapCase{"press_lasting_a_bare_stretch", "at 0.020 press left\nat 1.06 release left",
                requests_at({{1, 1, 8}, {64, 65, 8}}), showing({{0, 24}})},
        // gindle watches only segment 6 (steps 321 to 384 of each cycle,
        // requests at slots 320 to 384): presses in segments 1 to 5 are unseen.
        TapCase{"gindle_press_and_release_before_segment_6", "at 1.5 press left\nat 4.5 release left",
                requests_at({{320, 322, 8}}), showing({{0, 24}})},
        TapCase{"gindle_press_after_segment_6_released_before_the_next",
                "at 6.5 press left\nat 11.0 release left", requests_at({{383, 384, 8}, {704, 705, 8}}),
                showing({{0, 32}})}),
    [](const testing::TestParamInfo<TapCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- interpreter alone

void place(svc::MemorySegment& m, long at, std::initializer_list<int> bytes) {
    for (int b : bytes) m.write(at++, b);
}

void no_interrupt(int, svc::RegisterBlock&) {}

std::string error_of(svc::MemorySegment& m, long at) {
    try {
        m.call(at, no_interrupt);
    } catch (const svc::IllegalFunctionCall& e) {
        return e.detail;
    }
    return "";
}

TEST(Interpreter, RunsTheKnownInstructions) {
    svc::MemorySegment m;
    // MOV SI,1234h; NOP; MOV [0010h],SI; MOV DI,BEEFh; MOV [FFFFh],DI; RET
    place(m, 0x200, {0xBE, 0x34, 0x12, 0x90, 0x89, 0x36, 0x10, 0x00, 0xBF, 0xEF, 0xBE, 0x89, 0x3E, 0xFF, 0xFF, 0xC3});
    EXPECT_EQ(error_of(m, 0x200), "");
    EXPECT_EQ(m.read(0x10), 0x34);
    EXPECT_EQ(m.read(0x11), 0x12);
    EXPECT_EQ(m.read(0xFFFF), 0xEF);
    EXPECT_EQ(m.read(0x0000), 0xBE);  // the word's high byte wraps to the segment's start
}

TEST(Interpreter, InterruptsSeeAndSetTheRegisters) {
    svc::MemorySegment m;
    place(m, 0, {0xB8, 0x34, 0x12, 0xCD, 0x21, 0x89, 0x1E, 0x00, 0x01, 0xCB});
    int seen_number = -1, seen_ax = -1;
    m.call(0, [&](int n, svc::RegisterBlock& r) {
        seen_number = n;
        seen_ax = r.ax;
        r.bx = 0xABCD;
    });
    EXPECT_EQ(seen_number, 0x21);
    EXPECT_EQ(seen_ax, 0x1234);
    EXPECT_EQ(m.read(0x100), 0xCD);
    EXPECT_EQ(m.read(0x101), 0xAB);
}

TEST(Interpreter, BadBytesStopWithAClearError) {
    struct Case {
        long at;
        std::initializer_list<int> bytes;
        const char* says;
    };
    const Case cases[] = {
        {100, {0x0F}, "unknown instruction 0Fh at 0064h"},
        {100, {0x90, 0x90, 0xEB, 0xFE}, "unknown instruction EBh at 0066h"},  // a jump: not known
        {100, {0x89, 0xC3}, "unsupported operand C3h at 0064h"},              // MOV BX,AX
        {100, {0x89, 0x07}, "unsupported operand 07h at 0064h"},              // MOV [BX],AX
        {65533, {0x90, 0x90, 0x90}, "ran past the end of the segment"},
        {65534, {0xB8, 0x03}, "ran past the end of the segment"},
    };
    for (const auto& c : cases) {
        svc::MemorySegment m;
        place(m, c.at, c.bytes);
        EXPECT_NE(error_of(m, c.at).find(c.says), std::string::npos) << c.says << " / " << error_of(m, c.at);
    }
    // A segment of zero bytes is not code either (00h is ADD, which the interpreter does not know).
    svc::MemorySegment empty;
    EXPECT_NE(error_of(empty, 0).find("unknown instruction 00h"), std::string::npos);
}

TEST(Memory, PositionsAndValuesOutsideTheirRangeAreIllegal) {
    svc::MemorySegment m;
    EXPECT_THROW(m.write(-1, 0), svc::IllegalFunctionCall);
    EXPECT_THROW(m.write(65536, 0), svc::IllegalFunctionCall);
    EXPECT_THROW(m.write(0, 256), svc::IllegalFunctionCall);
    EXPECT_THROW(m.write(0, -1), svc::IllegalFunctionCall);
    EXPECT_THROW(m.read(65536), svc::IllegalFunctionCall);
    EXPECT_THROW(m.call(-5, no_interrupt), svc::IllegalFunctionCall);
    m.write(65535, 255);
    EXPECT_EQ(m.read(65535), 255);
}

TEST(Memory, AnUnknownInstructionEndsTheProgramWithIllegalFunctionCall) {
    int status = run_with("", [] {
        svc::write_memory_byte(100, 0xF4);  // HLT
        svc::call_machine_code(100);
    });
    EXPECT_EQ(status, 5);
}

}  // namespace
