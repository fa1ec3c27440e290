// Pictures as PNG files, through libpng's simplified writer into memory and
// from there through the checked output file.
#include "files/png_writer.h"

#include <png.h>

#include "kit/colour.h"

namespace svc {

// Encodes pictures as PNG in memory and hands the bytes to an OutputFile, which keeps the reason
// of a failure. write_png() turns a frame's register numbers into RGB triples and passes them on
// to write_rgb_png(), which does the encoding. Neither closes the file.
bool write_rgb_png(OutputFile& file, int width, int height, const std::vector<std::uint8_t>& rgb) {
    if (width <= 0 || height <= 0 || rgb.size() < std::size_t(width) * std::size_t(height) * 3)
        return file.fail("no picture to write");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // The macro gives an upper bound, so one encoding pass is enough. `size` goes in as the room
    // there is and comes back as the bytes used.
    std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = png.size();
    bool encoded = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!encoded) return file.fail("the picture could not be encoded");
    return file.write({reinterpret_cast<const char*>(png.data()), std::size_t(size)});
}

bool write_png(OutputFile& file, const Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < std::size_t(frame.width * frame.height))
        return file.fail("no picture to write");
    auto rgb = colours8(frame);
    std::vector<std::uint8_t> pixels(std::size_t(frame.width * frame.height) * 3);
    for (std::size_t i = 0; i < std::size_t(frame.width * frame.height); ++i) {
        // The mask keeps the index in 0..15: a pixel of 17 takes colour 1.
        const auto& c = rgb[frame.pixels[i] & 15];
        pixels[3 * i] = c[0];
        pixels[3 * i + 1] = c[1];
        pixels[3 * i + 2] = c[2];
    }
    return write_rgb_png(file, frame.width, frame.height, pixels);
}

}  // namespace svc
