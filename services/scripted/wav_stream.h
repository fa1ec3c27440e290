// A WAV file written as its samples come: 16-bit PCM, mono.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace svc {

class WavStream {
public:
    WavStream() = default;
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;
    ~WavStream();

    // Creates `path` with a header for `rate` samples per second and no
    // samples yet. Returns false when the file cannot be written.
    bool open(const std::string& path, int rate);

    // Appends samples in -1..1 (clamped), rounded to 16 bits.
    void append(const float* samples, std::size_t count);

    // Puts the lengths into the header and closes the file. Returns false
    // if any write failed. Closing an unopened stream does nothing.
    bool close();

    // Samples appended so far.
    std::uint64_t samples() const { return samples_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t samples_ = 0;
    bool failed_ = false;
    int rate_ = 0;
};

}  // namespace svc
