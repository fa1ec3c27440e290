// WAV files of the speaker's sound.
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace svc {

namespace {

void put16(std::string& out, std::uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

}  // namespace

bool write_wav(OutputFile& file, int rate, const std::vector<float>& samples) {
    if (rate <= 0 || samples.size() > (std::numeric_limits<std::uint32_t>::max() - 36) / 2)
        return file.fail("no sound to write");
    std::uint32_t data = std::uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    put32(out, 36 + data);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, std::uint32_t(rate));
    put32(out, std::uint32_t(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, data);
    for (float s : samples) {
        put16(out, std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
        if (out.size() >= 65536) {
            if (!file.write(out)) return false;
            out.clear();
        }
    }
    return file.write(out);
}

bool write_wav(const std::string& path, int rate, const std::vector<float>& samples) {
    OutputFile file = replace_in_folder(path);
    bool written = write_wav(file, rate, samples);
    return file.close() && written;
}

}  // namespace svc
