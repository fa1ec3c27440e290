// Fuzzes the memory segment and its real-mode interpreter: arbitrary bytes
// at arbitrary positions, then a far call at an arbitrary position.
//
// Input: 4 bytes of the call position (little-endian, signed, so positions
// outside the segment occur), 2 bytes the interrupt handler puts into BX and
// CX, then blocks of [position: 4 bytes signed][count: 1 byte][count bytes],
// written with write(). Only IllegalFunctionCall may escape, and the routine
// must end: without jumps it runs forward, so it can take at most one
// interrupt per two bytes of the segment.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "core/errors.h"
#include "core/memory.h"

const char* const fuzz_support::target_name = "fuzz_memory";

namespace {

using fuzz_support::require;
using fuzz_support::Input;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    std::int32_t call_at = 0;
    std::uint8_t answer[2] = {0, 0};
    if (!in.take(&call_at, 4) || !in.take(answer, 2)) return 0;
    static svc::MemorySegment memory;  // 64 KiB: kept, and cleared for each input
    memory = svc::MemorySegment{};
    for (;;) {
        std::int32_t position;
        std::uint8_t count;
        if (!in.take(&position, 4) || !in.take(&count, 1)) break;
        for (unsigned i = 0; i < count && in.size > 0; ++i) {
            int value = *in.data++;
            --in.size;
            long at = long(position) + long(i);
            try {
                memory.write(at, value);
                require(at >= 0 && at < svc::MemorySegment::size, "a write outside the segment was taken");
                require(memory.read(at) == value, "a written byte reads back differently");
            } catch (const svc::IllegalFunctionCall&) {
                require(at < 0 || at >= svc::MemorySegment::size, "a write inside the segment was refused");
            }
        }
    }
    long interrupts = 0;
    try {
        memory.call(call_at, [&](int number, svc::RegisterBlock& r) {
            require(number >= 0 && number <= 255, "an interrupt number outside 0..255");
            ++interrupts;
            require(interrupts <= svc::MemorySegment::size / 2, "the routine does not end");
            if (number == 0x33 && r.ax == 3) {
                r.bx = answer[0];
                r.cx = answer[1];
                r.dx = std::uint16_t(answer[0] << 8 | answer[1]);
            }
        });
        require(call_at >= 0 && call_at < svc::MemorySegment::size, "a call outside the segment ran");
    } catch (const svc::IllegalFunctionCall& e) {
        require(!e.detail.empty(), "an Illegal function call that does not say why");
    }
    return 0;
}
