// The random generator's seed and step.
#include "core/random.h"

#include <cstring>

namespace svc {

void RandomGenerator::seed(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::uint32_t word = std::uint32_t((bits >> 48) ^ (bits >> 32)) & 0xFFFF;
    // Seeding a fresh generator with 1.0 gives word 3FF0h and state 3FF000h; the kept low byte
    // carries over from earlier draws.
    state_ = (state_ & 0xFF) | word << 8;
}

float RandomGenerator::next() {
    // The product can need 48 bits, hence the 64-bit step.
    state_ = std::uint32_t((std::uint64_t(state_) * 16598013 + 12820163) & 0xFFFFFF);
    return float(state_) / 16777216.0f;
}

}  // namespace svc
