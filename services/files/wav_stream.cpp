// The WAV header and samples, and the streaming writer.
#include "files/wav_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace svc {

namespace {

// Builds WAV headers and samples as little-endian bytes and streams them into an OutputFile.
// open() writes a header that names no samples, append() adds samples behind it and counts them,
// and fix_header() and close() write the header again at offset 0 with the count so far.
void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::string wav_header(int rate, std::uint64_t samples) {
    // The limit keeps both sizes within 32 bits: 2147483629 samples are 4294967258 bytes, and 36
    // more still fit.
    std::uint32_t data = std::uint32_t(std::min(samples, wav_most_samples) * 2);
    std::string h = "RIFF";
    put32(h, 36 + data);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, 1);  // mono
    put32(h, std::uint32_t(rate));
    put32(h, std::uint32_t(rate) * 2);
    put16(h, 2);
    put16(h, 16);
    h += "data";
    put32(h, data);
    return h;
}

void append_wav_samples(std::string& out, const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        long v = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767);
        // The casts keep the two's complement bits: -1.0 becomes -32767, or 0x8001, stored as 01
        // 80.
        put16(out, std::uint32_t(std::uint16_t(std::int16_t(v))));
    }
}

bool WavStream::open(OutputFile file, int rate, std::uint64_t most) {
    file_ = std::move(file);
    samples_ = kept_ = 0;
    cut_ = false;
    most_ = std::min(most, wav_most_samples);
    rate_ = rate;
    open_ = file_.good();
    if (!open_) return false;
    if (rate <= 0) return file_.fail("no sample rate");
    return file_.write(wav_header(rate, 0)) && file_.sync();
}

bool WavStream::append(const float* samples, std::size_t count) {
    if (!open_ || !file_.good()) return false;
    // samples_ never passes most_, so the subtraction cannot wrap. With room for 100, 90 held and
    // 20 given, 10 fit.
    std::size_t fits = std::size_t(std::min<std::uint64_t>(count, most_ - samples_));
    std::string bytes;
    bytes.reserve(fits * 2);
    append_wav_samples(bytes, samples, fits);
    samples_ += fits;
    if (!file_.write(bytes)) return false;
    if (fits == count) return true;
    // What fits is written out before the stream says it is full.
    if (!file_.sync()) return false;
    char reason[96];
    std::snprintf(reason, sizeof reason, "the file is full at %.3f s%s", double(most_) / std::max(rate_, 1),
                  most_ == wav_most_samples ? ", the most a WAV file holds (4 GiB)" : "");
    // Being full is recorded as a failure, so later appends return false at once.
    return file_.fail(reason);
}

bool WavStream::fix_header() { return open_ && file_.write_at(0, wav_header(rate_, samples_)); }

bool WavStream::close() {
    if (!open_) return true;
    open_ = false;
    bool ok = file_.write_at(0, wav_header(rate_, samples_));
    if (!file_.good()) {
        // Cut short: the whole samples that reached the file stay, named by
        // its header.
        std::uint64_t header = 44, written = file_.written();
        if (written > header) {
            // Only whole samples count: 1045 bytes written give (1045 - 44) / 2 = 500, and the odd
            // byte is left out.
            kept_ = std::min((written - header) / 2, samples_);
            cut_ = file_.keep_cut(wav_header(rate_, kept_), header + kept_ * 2);
            if (!cut_) kept_ = 0;
        }
    }
    return file_.close() && ok;
}

}  // namespace svc
