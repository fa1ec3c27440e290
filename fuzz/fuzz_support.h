// What every fuzz target shares: the check that ends a run as a finding,
// and the input taken a field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_support {

// The target's name, for its findings; each target defines it.
extern const char* const target_name;

// A broken promise: named on standard error, then the abort libFuzzer
// keeps as a finding.
inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", target_name, what);
        std::abort();
    }
}

// The fuzzer's bytes, taken from the front.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    bool take(void* out, std::size_t n) {
        if (size < n) return false;
        std::memcpy(out, data, n);
        data += n;
        size -= n;
        return true;
    }
};

}  // namespace fuzz_support
