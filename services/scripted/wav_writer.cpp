// WAV files of the speaker's sound.
#include "wav_writer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace svc {

namespace {

constexpr std::uint64_t largest_data = 0xFFFFFFFFull - 36;

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = std::uint8_t(v & 0xFF);
    at[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, std::uint16_t(v & 0xFFFF));
    put16(at + 2, std::uint16_t(v >> 16));
}

}  // namespace

WavStream::~WavStream() { close(); }

bool WavStream::open(std::FILE* file, int rate) {
    close();
    if (!file) return false;
    file_ = file;
    samples_ = 0;
    failed_ = false;
    std::array<std::uint8_t, 44> h{};
    std::copy_n("RIFF", 4, h.begin());
    put32(&h[4], 36);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 1);  // mono
    put32(&h[24], std::uint32_t(rate));
    put32(&h[28], std::uint32_t(rate) * 2);
    put16(&h[32], 2);
    put16(&h[34], 16);
    std::copy_n("data", 4, h.begin() + 36);
    put32(&h[40], 0);
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fflush(file_) != 0;
    return !failed_;
}

bool WavStream::append(const float* samples, std::size_t count) {
    if (!file_ || failed_) return false;
    if (samples_ * 2 + count * 2 > largest_data) return false;
    std::array<std::uint8_t, 2048> bytes;
    for (std::size_t done = 0; done < count;) {
        std::size_t n = std::min(count - done, bytes.size() / 2);
        for (std::size_t i = 0; i < n; ++i) {
            float s = std::clamp(samples[done + i], -1.0f, 1.0f);
            put16(&bytes[2 * i], std::uint16_t(std::int16_t(std::lround(s * 32767))));
        }
        if (std::fwrite(bytes.data(), 1, 2 * n, file_) != 2 * n) {
            failed_ = true;
            return false;
        }
        done += n;
        samples_ += n;
    }
    return true;
}

bool WavStream::fix_header() {
    if (!file_ || failed_) return false;
    std::uint8_t size[4];
    auto write_at = [&](long at, std::uint32_t v) {
        put32(size, v);
        return std::fseek(file_, at, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    };
    std::uint32_t data = std::uint32_t(samples_ * 2);
    if (!write_at(4, 36 + data) || !write_at(40, data) || std::fseek(file_, 0, SEEK_END) != 0 ||
        std::fflush(file_) != 0)
        failed_ = true;
    return !failed_;
}

bool WavStream::close() {
    if (!file_) return false;
    bool ok = fix_header();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

bool write_wav(const std::string& path, int rate, const std::vector<float>& samples) {
    WavStream wav;
    return wav.open(std::fopen(path.c_str(), "wb"), rate) && wav.append(samples.data(), samples.size()) &&
           wav.close();
}

}  // namespace svc
