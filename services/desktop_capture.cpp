// Numbered capture files, PNG and WAV writers.
#include "desktop_capture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace svc::desktop {

// Finds free numbered names under capture/ and writes a whole picture or recording to a path in
// one call. next_capture_path() only looks and creates nothing: a number counts as taken once a
// file of that name exists, so two calls with no write between them return the same path.
std::string next_capture_path(const std::string& name, const std::string& extension) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories("capture", ec);
    if (!fs::is_directory("capture", ec)) return {};
    for (int n = 0; n < 1000; ++n) {
        char file[64];
        std::snprintf(file, sizeof file, "_%03d.", n);
        std::string path = "capture/" + name + file + extension;
        if (!fs::exists(path, ec)) return path;
    }
    return {};
}

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    // A 2 by 2 picture needs 12 bytes; a longer buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 || rgb.size() < std::size_t(width) * std::size_t(height) * 3) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // The 0 after the pixels is the row stride: libpng then takes the rows as packed, width * 3
    // bytes each.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

namespace {

void put16(std::ofstream& out, std::uint16_t v) {
    char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

}  // namespace

bool write_wav(const std::string& path, int rate, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    std::uint32_t data = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
    put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, std::uint32_t(rate));
    put32(out, std::uint32_t(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data);
    for (float s : samples) put16(out, std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return bool(out);
}

}  // namespace svc::desktop
