// sestica-picture: the build's tool for the pictures of the programs. It
// shows a snap at 4:3 as the desktop window does at 640x480 (through the
// window's own scaler), makes a snap's capture (the kit's capture_picture,
// as every backend saves one), cuts icons out of such a picture, lays the
// colours of a fader's snaps round a wheel as its icon, compares two
// pictures pixel by pixel and lists a picture's colours.
//   sestica-picture view SNAP.png OUT.png
//   sestica-picture capture SNAP.png OUT.png
//   sestica-picture icon [--lines] PICTURE.png X Y SIDE FOLDER NAME SIZE...
//       writes FOLDER/SIZExSIZE/apps/NAME.png for every SIZE; --lines keeps
//       the picture's thin lines at least a pixel of the icon wide
//   sestica-picture wheel FOLDER NAME SIZE... -- GROUND.png SECTOR.png...
//       the same icons, a disc on the ground's colour: the sectors' colours
//       clockwise from twelve o'clock, the first one's also in the hub
//   sestica-picture same A.png B.png      status 0 when equal, 1 when not
//   sestica-picture differ A.png B.png LEVEL
//       the number of pixels where a channel differs by LEVEL or more
//   sestica-picture colours PICTURE.png
//       every colour of the picture, RRGGBB and its pixel count a line,
//       the commonest first
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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

// How bright a pixel looks: the television weights of red, green and blue
// in whole numbers.
int brightness(const Picture& p, int x, int y) {
    return 299 * p.at(x, y, 0) + 587 * p.at(x, y, 1) + 114 * p.at(x, y, 2);
}

// The square of `side` pixels at (x0, y0) with every pixel the brightest
// of the picture's within `radius` of it (the first of equals), so a line
// one pixel wide comes out some 2 * radius + 1 wide. Brought down to icons
// by `icon`, a line on a dark ground stays about an icon's pixel wide where
// the mean alone thins it to a shade of the ground.
Picture spread_lines(const Picture& p, int x0, int y0, int side, double radius) {
    struct Offset {
        int dx, dy;
    };
    std::vector<Offset> disc;
    int reach = radius > 0 ? int(std::floor(radius)) : 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx * dx + dy * dy <= radius * radius) disc.push_back({dx, dy});
    Picture out;
    out.width = out.height = side;
    out.rgb.resize(std::size_t(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int best_x = x0 + x, best_y = y0 + y, best = -1;
            for (const Offset& o : disc) {
                int sx = x0 + x + o.dx, sy = y0 + y + o.dy;
                if (sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) continue;
                int b = brightness(p, sx, sy);
                if (b > best) {
                    best = b;
                    best_x = sx;
                    best_y = sy;
                }
            }
            for (int ch = 0; ch < 3; ++ch) out.rgb[(std::size_t(y) * side + x) * 3 + ch] = p.at(best_x, best_y, ch);
        }
    return out;
}

using Colour = std::array<std::uint8_t, 3>;

// The colour of a snap that is one colour all over, as a fader's screen is.
bool one_colour(const std::string& path, Colour& colour) {
    Picture p;
    if (!read_picture(path, p)) return false;
    if (p.rgb.empty()) {
        std::fprintf(stderr, "sestica-picture: %s has no pixels\n", path.c_str());
        return false;
    }
    colour = {p.rgb[0], p.rgb[1], p.rgb[2]};
    for (std::size_t i = 0; i < p.rgb.size(); i += 3)
        if (!std::equal(colour.begin(), colour.end(), &p.rgb[i])) {
            std::fprintf(stderr, "sestica-picture: %s is not one colour all over\n", path.c_str());
            return false;
        }
    return true;
}

// The wheel in the icon's square of `size`: a disc as wide as the square,
// on the ground's colour; its ring (the outer half of the radius) cut into
// the sectors' colours clockwise from twelve o'clock, the first one's also
// in the hub (within 0.36 of the radius), a ring of ground between. Each
// pixel is the mean of a grid of points in it.
Picture wheel(const Colour& ground, const std::vector<Colour>& sectors, int size) {
    constexpr double hub_radius = 0.36, ring_radius = 0.5;
    constexpr double turn = 6.283185307179586;
    const int grid = std::clamp(256 / size, 4, 16);
    const double r = size / 2.0;
    Picture out;
    out.width = out.height = size;
    out.rgb.resize(std::size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::array<double, 3> sum{};
            for (int j = 0; j < grid; ++j)
                for (int i = 0; i < grid; ++i) {
                    double dx = x + (i + 0.5) / grid - r, dy = y + (j + 0.5) / grid - r;
                    double d = std::hypot(dx, dy) / r;
                    const Colour* c = &ground;
                    if (d <= hub_radius) {
                        c = &sectors.front();
                    } else if (d >= ring_radius && d <= 1) {
                        double a = std::atan2(dx, -dy);  // clockwise from twelve o'clock
                        if (a < 0) a += turn;
                        auto k = std::size_t(a / turn * double(sectors.size()));
                        c = &sectors[std::min(k, sectors.size() - 1)];
                    }
                    for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += (*c)[ch];
                }
            for (std::size_t ch = 0; ch < 3; ++ch)
                out.rgb[(std::size_t(y) * size + x) * 3 + ch] =
                    std::uint8_t(std::clamp(std::lround(sum[ch] / (grid * grid)), 0L, 255L));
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
                 "       sestica-picture icon [--lines] PICTURE.png X Y SIDE FOLDER NAME SIZE...\n"
                 "       sestica-picture wheel FOLDER NAME SIZE... -- GROUND.png SECTOR.png...\n"
                 "       sestica-picture same A.png B.png\n"
                 "       sestica-picture differ A.png B.png LEVEL\n"
                 "       sestica-picture colours PICTURE.png\n");
    return 2;
}

bool whole_number(const char* text, int low, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > 1 << 16) return false;
    value = int(v);
    return true;
}

// Writes FOLDER/SIZExSIZE/apps/NAME.png.
bool write_icon(const char* folder, const char* name, int size, const Picture& p) {
    std::string dim = std::to_string(size);
    std::filesystem::path where = std::filesystem::path(folder) / (dim + "x" + dim) / "apps";
    std::error_code error;
    std::filesystem::create_directories(where, error);
    return write_picture((where / (std::string(name) + ".png")).string(), p);
}

int run_icon(int argc, char** argv) {
    bool lines = argc > 2 && std::string(argv[2]) == "--lines";
    if (lines) {  // the rest read as without it
        --argc;
        ++argv;
    }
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
        Picture out = lines ? icon(spread_lines(p, x, y, side, (double(side) / size - 1) / 2), 0, 0, side, size)
                            : icon(p, x, y, side, size);
        if (!write_icon(argv[6], argv[7], size, out)) return 1;
    }
    return 0;
}

int run_wheel(int argc, char** argv) {
    if (argc < 5) return usage();
    std::vector<int> sizes;
    int i = 4;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        int size = 0;
        if (!whole_number(argv[i], 1, size)) return usage();
        sizes.push_back(size);
    }
    // The ground and at least two sectors.
    if (sizes.empty() || argc - (i + 1) < 3) return usage();
    Colour ground{};
    if (!one_colour(argv[i + 1], ground)) return 1;
    std::vector<Colour> sectors;
    for (int k = i + 2; k < argc; ++k) {
        Colour c{};
        if (!one_colour(argv[k], c)) return 1;
        sectors.push_back(c);
    }
    for (int size : sizes)
        if (!write_icon(argv[2], argv[3], size, wheel(ground, sectors, size))) return 1;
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

int run_differ(const char* a_path, const char* b_path, const char* level_text) {
    Picture a, b;
    int level = 0;
    if (!whole_number(level_text, 1, level) || level > 255) return usage();
    if (!read_picture(a_path, a) || !read_picture(b_path, b)) return 1;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "%s is %dx%d, %s is %dx%d\n", a_path, a.width, a.height, b_path, b.width, b.height);
        return 1;
    }
    long differing = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int most = 0;
        for (std::size_t ch = 0; ch < 3; ++ch) most = std::max(most, std::abs(int(a.rgb[i + ch]) - int(b.rgb[i + ch])));
        if (most >= level) ++differing;
    }
    std::printf("%ld\n", differing);
    return 0;
}

int run_colours(const char* path) {
    Picture p;
    if (!read_picture(path, p)) return 1;
    std::vector<std::pair<std::uint32_t, long>> counts;  // colour, pixels
    std::vector<std::uint32_t> all;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3)
        all.push_back(std::uint32_t(p.rgb[i]) << 16 | std::uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2]);
    std::sort(all.begin(), all.end());
    for (std::uint32_t c : all) {
        if (counts.empty() || counts.back().first != c) counts.push_back({c, 0});
        ++counts.back().second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    for (const auto& [c, n] : counts) std::printf("%06X %ld\n", unsigned(c), n);
    return 0;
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
    if (command == "wheel") return run_wheel(argc, argv);
    if (command == "same" && argc == 4) return run_same(argv[2], argv[3]);
    if (command == "differ" && argc == 5) return run_differ(argv[2], argv[3], argv[4]);
    if (command == "colours" && argc == 3) return run_colours(argv[2]);
    return usage();
}
