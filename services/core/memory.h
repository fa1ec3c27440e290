// The default memory segment and the real-mode interpreter that runs
// routines placed in it. Placed bytes are only ever interpreted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "services.h"

namespace svc {

class MemorySegment {
public:
    static constexpr long size = 65536;

    // Throws IllegalFunctionCall for a position outside the segment or a value outside 0..255.
    void write(long position, int value);
    int read(long position) const;

    // Runs the routine at `position` until its far (or near) return. `interrupt`
    // handles INT n with the routine's registers. An instruction the
    // interpreter does not know, or a run past the end of the segment, throws
    // IllegalFunctionCall naming it.
    using InterruptHandler = std::function<void(int number, RegisterBlock& registers)>;
    void call(long position, const InterruptHandler& interrupt);

private:
    std::array<std::uint8_t, size> bytes_{};
};

}  // namespace svc
