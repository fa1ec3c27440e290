// Pictures as PNG files, through libpng's simplified writer.
#include "picture.h"

#include <png.h>

#include <vector>

namespace svc {

bool write_png(const std::string& path, const Frame& frame) {
    // A frame with spare pixels passes; one with too few is refused, as the loop below reads width
    // * height entries.
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < std::size_t(frame.width * frame.height))
        return false;
    std::array<std::array<std::uint8_t, 3>, 16> rgb;
    for (std::size_t c = 0; c < 16; ++c) {
        const Rgb& v = frame.colours[c];
        // Adding 31, half of 63, makes the integer division round to nearest: 32 gives 8191 / 63 =
        // 130, where plain truncation gives 129.
        auto scale = [](int x) { return std::uint8_t((x * 255 + 31) / 63); };
        rgb[c] = {scale(v.r), scale(v.g), scale(v.b)};
    }
    std::vector<std::uint8_t> pixels(std::size_t(frame.width * frame.height) * 3);
    for (std::size_t i = 0; i < std::size_t(frame.width * frame.height); ++i) {
        // The mask keeps the index inside the 16 entries, so a pixel of 17 takes colour 1.
        const auto& c = rgb[frame.pixels[i] & 15];
        pixels[3 * i] = c[0];
        pixels[3 * i + 1] = c[1];
        pixels[3 * i + 2] = c[2];
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng the rows are packed without padding, as filled above.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace svc
