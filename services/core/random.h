// The random generator: a 24-bit linear congruential state.
#pragma once

#include <cstdint>

namespace svc {

class RandomGenerator {
public:
    // Bits 8..23 of the state become the XOR of the two high 16-bit words
    // of `x` as a double; bits 0..7 stay.
    void seed(double x);
    // The next state over 2^24, in [0, 1).
    float next();
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_ = 0x50000;
};

}  // namespace svc
