// Pictures as PNG files, through libpng's simplified writer.
#include "png_writer.h"

#include <png.h>

#include "colour.h"

namespace svc {

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    // libpng gets only a bare pointer and reads height rows of width * 3 bytes from it, so a
    // shorter buffer must be refused here. A 320 by 200 picture needs 192000 bytes; bytes beyond
    // that are ignored.
    if (width <= 0 || height <= 0 || rgb.size() < std::size_t(width) * std::size_t(height) * 3) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // The first 0 asks for no conversion to 8 bits, and the second, the row stride, means rows
    // packed without padding.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool write_png(const std::string& path, const Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < std::size_t(frame.width * frame.height))
        return false;
    auto rgb = colours8(frame);
    std::vector<std::uint8_t> pixels(std::size_t(frame.width * frame.height) * 3);
    for (std::size_t i = 0; i < std::size_t(frame.width * frame.height); ++i) {
        // The mask keeps the index within the sixteen registers, whatever the pixel's upper bits
        // hold.
        const auto& c = rgb[frame.pixels[i] & 15];
        pixels[3 * i] = c[0];
        pixels[3 * i + 1] = c[1];
        pixels[3 * i + 2] = c[2];
    }
    return write_rgb_png(path, frame.width, frame.height, pixels);
}

}  // namespace svc
