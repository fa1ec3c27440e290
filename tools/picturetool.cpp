// sestica-picture: the build's tool for the pictures of the programs. It
// shows a snap at 4:3 as the desktop window does at 640x480 (through the
// window's own scaler), makes a snap's capture (the kit's capture_picture,
// as every backend saves one), cuts icons out of such a picture, and
// compares two pictures pixel by pixel.
//   sestica-picture view SNAP.png OUT.png
//   sestica-picture capture SNAP.png OUT.png
//   sestica-picture icon PICTURE.png X Y SIDE FOLDER NAME SIZE...
//       writes FOLDER/SIZExSIZE/apps/NAME.png for every SIZE
//   sestica-picture same A.png B.png      status 0 when equal, 1 when not
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/capture.h"
#include "kit/colour.h"
#include "kit/scaler.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

    std::uint8_t at(int x, int y, int channel) const { return rgb[(std::size_t(y) * width + x) * 3 + channel]; }
};

bool read_picture(const std::string& path, Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "sestica-picture: cannot read %s: %s\n", path.c_str(), image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "sestica-picture: cannot read %s: %s\n", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool write_picture(const std::string& path, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, p.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "sestica-picture: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

// The README's pictures: 640x480, the window's 4:3 at 640 pixels wide.
constexpr int view_width = 640, view_height = 480;

// The snap as the window shows it at view_width x view_height, through the
// window's own scaler: the snap's colours (a mode's 16 at most) taken back
// to colour numbers, then drawn as the presenter draws a frame.
bool view(const Picture& snap, Picture& out) {
    std::array<std::uint32_t, 16> colours{};
    int count = 0;
    std::vector<std::uint8_t> numbers(std::size_t(snap.width) * std::size_t(snap.height));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::uint32_t c = std::uint32_t(snap.rgb[i * 3]) << 16 | std::uint32_t(snap.rgb[i * 3 + 1]) << 8 |
                          snap.rgb[i * 3 + 2];
        int n = 0;
        while (n < count && colours[std::size_t(n)] != c) ++n;
        if (n == count) {
            if (count == 16) {
                std::fprintf(stderr, "sestica-picture: the snap has more than 16 colours\n");
                return false;
            }
            colours[std::size_t(count++)] = c;
        }
        numbers[i] = std::uint8_t(n);
    }
    svc::Scaler scaler;
    scaler.layout(snap.width, snap.height, view_width, view_height);
    std::vector<std::uint32_t> pixels(std::size_t(view_width) * view_height);
    scaler.draw(numbers.data(), colours, svc::Rect{0, 0, snap.width, snap.height}, pixels.data(), view_width);
    out.width = view_width;
    out.height = view_height;
    out.rgb.resize(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out.rgb[i * 3] = std::uint8_t(pixels[i] >> 16);
        out.rgb[i * 3 + 1] = std::uint8_t(pixels[i] >> 8);
        out.rgb[i * 3 + 2] = std::uint8_t(pixels[i]);
    }
    return true;
}

// The square of `side` pixels at (x, y) brought to size x size by area:
// every target pixel is the mean of the source area it covers, parts of
// pixels by their share, so edges stay as sharp as the size allows.
Picture icon(const Picture& p, int x0, int y0, int side, int size) {
    // For each target pixel along an axis: the covered source pixels and
    // how much of each.
    struct Share {
        int pixel;
        double part;
    };
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(size));
    double step = double(side) / size;
    for (int i = 0; i < size; ++i) {
        double from = i * step, to = (i + 1) * step;
        for (int s = int(std::floor(from)); s < int(std::ceil(to)) && s < side; ++s) {
            double part = std::min(to, s + 1.0) - std::max(from, double(s));
            if (part > 1e-12) shares[std::size_t(i)].push_back({s, part / step});
        }
    }
    Picture out;
    out.width = out.height = size;
    out.rgb.resize(std::size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double v = 0;
                for (const Share& sy : shares[std::size_t(y)])
                    for (const Share& sx : shares[std::size_t(x)])
                        v += p.at(x0 + sx.pixel, y0 + sy.pixel, ch) * sx.part * sy.part;
                out.rgb[(std::size_t(y) * size + x) * 3 + ch] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
    return out;
}

// The frame a snap (the mode's pixels one to one, at most 16 colours, each
// one of the colour scale's) was made of, through capture_picture.
bool capture(const Picture& snap, Picture& out) {
    std::vector<std::array<std::uint8_t, 3>> seen;
    std::vector<std::uint8_t> pixels(std::size_t(snap.width) * std::size_t(snap.height));
    svc::Frame frame;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::array<std::uint8_t, 3> c = {snap.rgb[i * 3], snap.rgb[i * 3 + 1], snap.rgb[i * 3 + 2]};
        auto at = std::find(seen.begin(), seen.end(), c);
        if (at == seen.end()) {
            if (seen.size() == 16) {
                std::fprintf(stderr, "sestica-picture: the snap has more than 16 colours\n");
                return false;
            }
            std::uint8_t six[3];
            for (int ch = 0; ch < 3; ++ch) {
                int v = 0;
                while (v < 64 && svc::component8(v) != c[std::size_t(ch)]) ++v;
                if (v == 64) {
                    std::fprintf(stderr, "sestica-picture: a colour of the snap is not on the colour scale\n");
                    return false;
                }
                six[ch] = std::uint8_t(v);
            }
            frame.colours[seen.size()] = {six[0], six[1], six[2]};
            seen.push_back(c);
            at = seen.end() - 1;
        }
        pixels[i] = std::uint8_t(at - seen.begin());
    }
    frame.width = snap.width;
    frame.height = snap.height;
    frame.pixels = pixels;
    svc::RgbPicture p = svc::capture_picture(frame);
    out.width = p.width;
    out.height = p.height;
    out.rgb = std::move(p.rgb);
    return !out.rgb.empty();
}

int usage() {
    std::fprintf(stderr,
                 "usage: sestica-picture view SNAP.png OUT.png\n"
                 "       sestica-picture capture SNAP.png OUT.png\n"
                 "       sestica-picture icon PICTURE.png X Y SIDE FOLDER NAME SIZE...\n"
                 "       sestica-picture same A.png B.png\n");
    return 2;
}

bool whole_number(const char* text, int low, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > 1 << 16) return false;
    value = int(v);
    return true;
}

int run_icon(int argc, char** argv) {
    Picture p;
    int x = 0, y = 0, side = 0;
    if (argc < 9 || !whole_number(argv[3], 0, x) || !whole_number(argv[4], 0, y) || !whole_number(argv[5], 1, side))
        return usage();
    if (!read_picture(argv[2], p)) return 1;
    if (x + side > p.width || y + side > p.height) {
        std::fprintf(stderr, "sestica-picture: the square %d %d %d is not inside %s\n", x, y, side, argv[2]);
        return 1;
    }
    for (int i = 8; i < argc; ++i) {
        int size = 0;
        if (!whole_number(argv[i], 1, size)) return usage();
        std::string dim = std::to_string(size);
        std::filesystem::path folder = std::filesystem::path(argv[6]) / (dim + "x" + dim) / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!write_picture((folder / (std::string(argv[7]) + ".png")).string(), icon(p, x, y, side, size))) return 1;
    }
    return 0;
}

int run_same(const char* a_path, const char* b_path) {
    Picture a, b;
    if (!read_picture(a_path, a) || !read_picture(b_path, b)) return 2;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "%s is %dx%d, %s is %dx%d\n", a_path, a.width, a.height, b_path, b.width, b.height);
        return 1;
    }
    long differing = 0, first = -1;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        if (!std::equal(&a.rgb[i], &a.rgb[i] + 3, &b.rgb[i])) {
            if (first < 0) first = long(i / 3);
            ++differing;
        }
    if (differing == 0) return 0;
    std::fprintf(stderr, "%s and %s differ in %ld pixels, the first at (%ld, %ld)\n", a_path, b_path, differing,
                 first % a.width, first / a.width);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "view" && argc == 4) {
        Picture snap, shown;
        if (!read_picture(argv[2], snap) || !view(snap, shown)) return 1;
        return write_picture(argv[3], shown) ? 0 : 1;
    }
    if (command == "capture" && argc == 4) {
        Picture snap, out;
        if (!read_picture(argv[2], snap) || !capture(snap, out)) return 1;
        return write_picture(argv[3], out) ? 0 : 1;
    }
    if (command == "icon") return run_icon(argc, argv);
    if (command == "same" && argc == 4) return run_same(argv[2], argv[3]);
    return usage();
}
