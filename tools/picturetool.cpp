// sestica-picture: the build's tool for the pictures of the programs. It
// shows a snap at 4:3 as the desktop window does at 640 pixels wide, makes a
// snap's capture (the kit's capture_picture, as every backend saves one),
// cuts icons out of such a picture, and compares two pictures pixel by pixel.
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

// One axis of the desktop's scaling from n source pixels onto m: nearest
// pixel when m is a whole multiple of n; else the source enlarged by the
// least whole factor that reaches m, then brought down to m with linear
// filtering between the centres of the enlarged pixels. For each target
// pixel: the two source pixels and the weight of the second.
struct Tap {
    int first, second;
    double weight;
};

std::vector<Tap> desktop_taps(int n, int m) {
    std::vector<Tap> taps(static_cast<std::size_t>(m));
    if (m % n == 0) {
        for (int i = 0; i < m; ++i) taps[std::size_t(i)] = {i / (m / n), i / (m / n), 0};
        return taps;
    }
    int factor = (m + n - 1) / n, big = n * factor;
    for (int i = 0; i < m; ++i) {
        double v = std::clamp((i + 0.5) * big / m - 0.5, 0.0, double(big - 1));
        int lo = int(std::floor(v)), hi = std::min(lo + 1, big - 1);
        taps[std::size_t(i)] = {lo / factor, hi / factor, v - lo};
    }
    return taps;
}

// The snap as the window shows it at 640 (its width) by three quarters of it.
Picture view(const Picture& snap) {
    Picture out;
    out.width = snap.width;
    out.height = snap.width * 3 / 4;
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    std::vector<Tap> across = desktop_taps(snap.width, out.width), down = desktop_taps(snap.height, out.height);
    for (int y = 0; y < out.height; ++y) {
        const Tap& r = down[std::size_t(y)];
        for (int x = 0; x < out.width; ++x) {
            const Tap& c = across[std::size_t(x)];
            for (int ch = 0; ch < 3; ++ch) {
                auto row = [&](int sy) { return snap.at(c.first, sy, ch) * (1 - c.weight) + snap.at(c.second, sy, ch) * c.weight; };
                double v = row(r.first) * (1 - r.weight) + row(r.second) * r.weight;
                out.rgb[(std::size_t(y) * out.width + x) * 3 + ch] = std::uint8_t(std::lround(v));
            }
        }
    }
    return out;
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
        Picture snap;
        if (!read_picture(argv[2], snap)) return 1;
        return write_picture(argv[3], view(snap)) ? 0 : 1;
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
