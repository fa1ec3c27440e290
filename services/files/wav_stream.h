// WAV files of the speaker's sound, 16-bit PCM mono: the header and the
// samples as bytes, and a file written as its samples come.
#pragma once

#include <cstdint>
#include <string>

#include "files/safe_file.h"

namespace svc {

// The 44-byte header of a file of `samples` samples at `rate` a second.
std::string wav_header(int rate, std::uint64_t samples);

// Appends samples in -1..1 (clamped), rounded to 16 bits, little-endian.
void append_wav_samples(std::string& out, const float* samples, std::size_t count);

// A RIFF file holds at most 4 GiB: a stream that reaches it fails.
inline constexpr std::uint64_t wav_most_samples = (0xFFFFFFFFull - 36) / 2;

// A WAV file written as its samples come, into a file opened by safe_file.
// The header always names a rate and, once fixed, every sample appended
// before: a reader finds a valid file at any moment, holding at least what
// was there at the last fix_header() (a recording fixes it twice a second,
// so a file cut off by a crash still reads) or close(). A stream whose
// writing fails (no room, the file size limit, the 4 GiB a WAV file can
// hold) keeps what reached the file, its header fixed to those samples.
class WavStream {
public:
    // Takes `file` and writes a header with no samples yet. False (with
    // error()) when the file is not good or the header cannot be written.
    // `most` is the most samples the file takes (a test's smaller limit).
    bool open(OutputFile file, int rate, std::uint64_t most = wav_most_samples);
    bool is_open() const { return open_; }

    // Appends mono samples in -1..1. False once anything has failed; the
    // samples that reach the largest file are written, and it then fails.
    bool append(const float* samples, std::size_t count);

    // Writes out what is buffered and puts the lengths so far into the
    // header. False once anything has failed.
    bool fix_header();

    // The header's lengths, then the file closed and checked. Closing a
    // stream never opened does nothing and succeeds. After a failure the
    // file is kept cut short when any sample reached it (cut()), its header
    // naming the samples it holds (kept_samples()); close() is false still.
    bool close();

    // A failure of the caller's own (the recording's samples lost); false.
    bool fail(std::string reason) { return file_.fail(std::move(reason)); }
    // Whether the file's name still leads to it (OutputFile::whereabouts).
    OutputFile::Whereabouts whereabouts(std::string& now_at) const { return file_.whereabouts(now_at); }

    std::uint64_t samples() const { return samples_; }
    bool good() const { return open_ && file_.good(); }
    bool cut() const { return cut_; }
    std::uint64_t kept_samples() const { return kept_; }
    int rate() const { return rate_; }
    const std::string& path() const { return file_.path(); }
    const std::string& error() const { return file_.error(); }

private:
    OutputFile file_;
    bool open_ = false;
    bool cut_ = false;
    std::uint64_t samples_ = 0, kept_ = 0, most_ = wav_most_samples;
    int rate_ = 0;
};

}  // namespace svc
