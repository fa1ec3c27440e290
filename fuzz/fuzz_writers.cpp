// Fuzzes the PNG and WAV writers: a frame of any size, colours and pixels
// written as a PNG and read back through libpng; samples of any value
// written as a WAV and read back byte by byte. Files go to a scratch folder
// of this process.
//
// Input: a byte each of width and height (up to 255 x 255; 0 occurs),
// 16 colours of 3 bytes, a byte of flags (bit 0: a short pixel span, bit 1:
// a path in a folder that does not exist), 4 bytes of sample rate, then
// bytes that are both the pixels (repeated) and the samples (2 bytes each,
// or raw floats when bit 2 is set).
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "kit/colour.h"
#include "files/png_writer.h"
#include "files/safe_file.h"
#include "files/wav_stream.h"

const char* const fuzz_support::target_name = "fuzz_writers";

namespace {

using fuzz_support::require;

std::filesystem::path scratch;

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | b[at + std::size_t(k)];
    return v;
}

void check_png(int width, int height, const std::uint8_t* colours, std::uint8_t flags, const std::uint8_t* bytes,
               std::size_t count) {
    svc::Frame frame;
    frame.width = width;
    frame.height = height;
    for (std::size_t c = 0; c < 16; ++c)
        frame.colours[c] = {std::uint8_t(colours[3 * c] & 63), std::uint8_t(colours[3 * c + 1] & 63),
                            std::uint8_t(colours[3 * c + 2] & 63)};
    std::size_t area = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> pixels(area - (flags & 1 && area > 0));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = count ? bytes[i % count] & 15 : 0;
    frame.pixels = pixels;
    bool missing = flags & 2;
    std::string path = (scratch / (missing ? "missing/picture.png" : "picture.png")).string();
    std::filesystem::remove(path);
    svc::OutputFile file = svc::open_trace(path);
    bool written = svc::write_png(file, frame);
    written = file.close() && written;
    require(written == (width > 0 && height > 0 && pixels.size() == area && !missing),
            "a PNG written that could not be, or not written that could");
    if (!written) {
        // The writer refused the picture; a trace-like file is left for its
        // owner to remove (the snaps' own removal is tested with safe_file).
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    require(png_image_begin_read_from_file(&image, path.c_str()) != 0, "a PNG that cannot be read");
    require(int(image.width) == width && int(image.height) == height, "a PNG of the wrong size");
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    require(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0, "a PNG that cannot be read");
    auto scale = svc::colours8(frame);
    for (std::size_t i = 0; i < area; ++i)
        require(std::equal(scale[pixels[i]].begin(), scale[pixels[i]].end(), rgb.begin() + long(3 * i)),
                "a PNG pixel of the wrong colour");
}

void check_wav(int rate, bool raw, std::uint8_t flags, const std::uint8_t* bytes, std::size_t count) {
    std::vector<float> samples;
    for (std::size_t i = 0; i + (raw ? 4 : 2) <= count; i += raw ? 4 : 2) {
        if (raw) {
            float f;
            std::memcpy(&f, bytes + i, 4);
            samples.push_back(f);
        } else {
            samples.push_back(float(std::int16_t(bytes[i] | bytes[i + 1] << 8)) / 30000.0f);
        }
    }
    bool missing = flags & 2;
    std::string path = (scratch / (missing ? "missing/sound.wav" : "sound.wav")).string();
    svc::WavStream wav;
    bool written = wav.open(svc::open_trace(path), rate) && wav.append(samples.data(), samples.size());
    written = wav.close() && written;
    require(written == !missing, "a WAV written that could not be, or not written that could");
    if (!written) return;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t data = samples.size() * 2;
    require(b.size() == 44 + data, "a WAV of the wrong size");
    require(std::memcmp(b.data(), "RIFF", 4) == 0 && le(b, 4, 4) == 36 + data &&
                std::memcmp(b.data() + 8, "WAVEfmt ", 8) == 0 && le(b, 16, 4) == 16 && le(b, 20, 2) == 1 &&
                le(b, 22, 2) == 1 && le(b, 24, 4) == std::uint32_t(rate) && le(b, 28, 4) == std::uint32_t(rate) * 2 &&
                le(b, 32, 2) == 2 && le(b, 34, 2) == 16 && std::memcmp(b.data() + 36, "data", 4) == 0 &&
                le(b, 40, 4) == data,
            "a WAV header that is not 16-bit mono PCM of its rate and length");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float s = samples[i];
        if (std::isnan(s)) continue;
        auto v = std::int16_t(le(b, 44 + 2 * i, 2));
        long expected = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767);
        require(v == expected, "a WAV sample that is not its value");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzz_support::scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t head = 2 + 48 + 1 + 4;
    if (size < head) return 0;
    int width = data[0], height = data[1];
    const std::uint8_t* colours = data + 2;
    std::uint8_t flags = data[50];
    std::int32_t rate;
    std::memcpy(&rate, data + 51, 4);
    rate = 1 + int(std::uint32_t(rate) % 192000);
    check_png(width, height, colours, flags, data + head, size - head);
    check_wav(rate, flags & 4, flags, data + head, size - head);
    return 0;
}
