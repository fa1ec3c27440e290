// Speaker sound as WAV files: 16-bit PCM, mono, whole or as it comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace svc {

// A WAV file written as its samples come: the header always names a rate
// and, once fixed, every sample appended before. What a reader finds is a
// valid file at any moment, holding at least what was there at the last
// fix_header().
class WavStream {
public:
    WavStream() = default;
    ~WavStream();
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    // Starts the file on `file` (taken over, closed by close()), with no
    // samples yet. False when the header cannot be written.
    bool open(std::FILE* file, int rate);
    // Appends mono samples in -1..1. False when the writing failed or the
    // file is at its largest (4 GiB); what came before stays.
    bool append(const float* samples, std::size_t count);
    // Makes the header name every sample appended so far and hands the
    // bytes to the system. False when that failed.
    bool fix_header();
    // Fixes the header and closes the file, its error checked. True when
    // everything written reached the file.
    bool close();

    bool is_open() const { return file_ != nullptr; }
    // Samples appended so far.
    std::uint64_t samples() const { return samples_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t samples_ = 0;
    bool failed_ = false;
};

// Mono samples in -1..1 as a 16-bit PCM WAV file.
bool write_wav(const std::string& path, int rate, const std::vector<float>& samples);

}  // namespace svc
