// The default memory segment and its interpreter of real-mode x86.
//
// The interpreter knows the instructions a placed driver call needs:
// MOV r16,imm16 (B8+r), INT n (CD), MOV [disp16],r16 (89 /r with mod 00,
// r/m 110), NOP (90), RET (C3) and RETF (CB). It has no jumps, so a routine
// always runs forward and ends within one pass over the segment.
#include "core/memory.h"

#include <cstdio>

#include "core/errors.h"

namespace svc {

namespace {

std::string hex(long v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*lXh", digits, v);
    return text;
}

}  // namespace

void MemorySegment::write(long position, int value) {
    if (position < 0 || position >= size) illegal("memory position " + std::to_string(position) + " outside the segment");
    if (value < 0 || value > 255) illegal("memory byte " + std::to_string(value) + " out of range");
    bytes_[std::size_t(position)] = std::uint8_t(value);
}

int MemorySegment::read(long position) const {
    if (position < 0 || position >= size) illegal("memory position " + std::to_string(position) + " outside the segment");
    return bytes_[std::size_t(position)];
}

void MemorySegment::call(long position, const InterruptHandler& interrupt) {
    if (position < 0 || position >= size) illegal("machine-code routine outside the segment");
    // Registers in the 8086's encoding order: AX CX DX BX SP BP SI DI.
    std::array<std::uint16_t, 8> reg{};
    long ip = position;
    auto fetch = [&]() -> std::uint8_t {
        if (ip >= size) illegal("machine-code routine ran past the end of the segment");
        return bytes_[std::size_t(ip++)];
    };
    auto fetch16 = [&]() -> std::uint16_t {
        std::uint8_t low = fetch();
        return std::uint16_t(low | fetch() << 8);
    };
    for (;;) {
        long at = ip;
        std::uint8_t op = fetch();
        if (op >= 0xB8 && op <= 0xBF) {
            reg[op - 0xB8] = fetch16();
        } else if (op == 0xCD) {
            int number = fetch();
            RegisterBlock block{reg[0], reg[3], reg[1], reg[2], reg[5], reg[6], reg[7], 0};
            interrupt(number, block);
            reg[0] = block.ax;
            reg[3] = block.bx;
            reg[1] = block.cx;
            reg[2] = block.dx;
            reg[5] = block.bp;
            reg[6] = block.si;
            reg[7] = block.di;
        } else if (op == 0x89) {
            std::uint8_t modrm = fetch();
            if ((modrm & 0xC7) != 0x06)
                illegal("machine code: unsupported operand " + hex(modrm, 2) + " at " + hex(at, 4));
            std::uint16_t address = fetch16();
            std::uint16_t value = reg[(modrm >> 3) & 7];
            // Offsets wrap inside the segment, as the 8086's do.
            bytes_[address] = std::uint8_t(value);
            bytes_[std::uint16_t(address + 1)] = std::uint8_t(value >> 8);
        } else if (op == 0x90) {
        } else if (op == 0xC3 || op == 0xCB) {
            return;
        } else {
            illegal("machine code: unknown instruction " + hex(op, 2) + " at " + hex(at, 4));
        }
    }
}

}  // namespace svc
