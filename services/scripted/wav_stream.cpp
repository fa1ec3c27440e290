// The streaming WAV writer: header first with lengths filled in at the end.
#include "wav_stream.h"

#include <algorithm>
#include <cmath>

namespace svc {

namespace {

void put16(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put32(unsigned char* at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// The 44-byte header of a PCM file of `data` bytes of samples.
void header(unsigned char* h, int rate, std::uint32_t data) {
    std::copy_n("RIFF", 4, h);
    put32(h + 4, 36 + data);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, std::uint32_t(rate));
    put32(h + 28, std::uint32_t(rate) * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data);
}

// A RIFF file holds at most 4 GiB: the samples past that are left out.
constexpr std::uint64_t most_samples = (0xFFFFFFFFull - 36) / 2;

}  // namespace

WavStream::~WavStream() { close(); }

bool WavStream::open(const std::string& path, int rate) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    samples_ = 0;
    failed_ = false;
    rate_ = rate;
    unsigned char h[44];
    header(h, rate, 0);
    failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
    return !failed_;
}

void WavStream::append(const float* samples, std::size_t count) {
    if (!file_) return;
    unsigned char block[4096];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count && samples_ < most_samples; ++i, ++samples_) {
        long v = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767);
        put16(block + used, std::uint32_t(std::uint16_t(std::int16_t(v))));
        used += 2;
        if (used == sizeof block) {
            failed_ |= std::fwrite(block, 1, used, file_) != used;
            used = 0;
        }
    }
    if (used) failed_ |= std::fwrite(block, 1, used, file_) != used;
}

bool WavStream::close() {
    if (!file_) return true;
    unsigned char h[44];
    header(h, rate_, std::uint32_t(samples_ * 2));
    failed_ |= std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h;
    failed_ |= std::fclose(file_) != 0;
    file_ = nullptr;
    return !failed_;
}

}  // namespace svc
