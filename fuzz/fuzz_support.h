// What every fuzz target shares: the check that ends a run as a finding,
// the input taken a field at a time, and a scratch folder for files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// A folder of the process's own for the files a target writes, made once
// and removed when the process ends.
inline const char* scratch_folder() {
    static char name[] = "/tmp/sestica-fuzz-XXXXXX";
    static const bool made = [] {
        require(mkdtemp(name) != nullptr, "no scratch folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(name, ignored);
        });
        return true;
    }();
    (void)made;
    return name;
}

}  // namespace fuzz_support
