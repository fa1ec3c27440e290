// The scaler's vector path (SSE2, the desktop's and the captures') against
// its plain one (the web build's): every picture and every changed part
// redrawn must be the same bits, for pictures of noise, of flat shapes and
// of repeating rows, at whole and fractional scales.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kept_frame.h"
#include "kit/scaler.h"
#include "scaler_plain_entry.h"

namespace {

using svc::Rect;

std::array<std::uint32_t, 16> colours() {
    std::array<std::uint32_t, 16> c{};
    for (std::uint32_t i = 0; i < 16; ++i) c[i] = 0xFF000000u | (i * 0x11u) << 16 | (255 - i * 13) << 8 | (i * 97 % 256);
    return c;
}

// Noise over every colour; flat boxes and rings as the programs draw them;
// bands of repeated rows.
std::vector<std::uint8_t> picture(const std::string& kind, int w, int h) {
    std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h), 0);
    unsigned s = 11;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto& v = p[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            s = s * 1103515245u + 12345u;
            if (kind == "noise") v = std::uint8_t((s >> 16) & 15);
            else if (kind == "shapes") {
                int dx = x - w / 2, dy = y - h / 2, r2 = dx * dx + dy * dy;
                v = std::uint8_t(r2 < 100 * 100 && r2 > 90 * 90 ? 14 : (x / 37 + y / 23) % 3 == 0 ? 1 : 0);
                if (x % 61 == 0 || y % 47 == 0) v = 15;
            } else if (kind == "sparse") {
                // Black but for a few pixels a row: rows differ in few places.
                v = std::uint8_t((s >> 20) % 97 == 0 ? (s >> 8) & 15 : 0);
            } else {
                v = std::uint8_t((y / 3 * 7 + (x / 5 == y % 9 ? 3 : 0)) & 15);
            }
        }
    return p;
}

struct Case {
    int frame_w, frame_h, out_w, out_h;
};
std::ostream& operator<<(std::ostream& o, const Case& c) {
    return o << c.frame_w << "x" << c.frame_h << "_to_" << c.out_w << "x" << c.out_h;
}

class ScalerPaths : public ::testing::TestWithParam<Case> {};

TEST_P(ScalerPaths, WholeAndChangedPicturesAreTheSameBits) {
    const Case& c = GetParam();
    // With alpha, and as a window's pixels hold them (black 0, filled as bytes).
    auto with_alpha = colours(), window = with_alpha;
    for (auto& v : window) v &= 0xFFFFFFu;
    int pitch = c.out_w + 5;  // rows of the output apart, as a window's are
    for (const auto& table : {with_alpha, window}) {
        for (const char* kind : {"noise", "shapes", "bands", "sparse"}) {
            auto before = picture(kind, c.frame_w, c.frame_h);
            svc::Scaler vector_path;
            std::unique_ptr<void, void (*)(void*)> plain_scaler_kept(plain_scaler::make(), plain_scaler::destroy);
            void* plain_path = plain_scaler_kept.get();
            vector_path.layout(c.frame_w, c.frame_h, c.out_w, c.out_h);
            plain_scaler::layout(plain_path, c.frame_w, c.frame_h, c.out_w, c.out_h);
            std::vector<std::uint32_t> got(std::size_t(pitch) * std::size_t(c.out_h) + 8, 0xDEADBEEF), want = got;
            Rect whole{0, 0, c.frame_w, c.frame_h};
            Rect a = vector_path.draw(before.data(), table, whole, got.data(), pitch);
            auto b = plain_scaler::draw(plain_path, before.data(), table, {0, 0, c.frame_w, c.frame_h}, want.data(), pitch);
            EXPECT_EQ(a, (Rect{b[0], b[1], b[2], b[3]})) << kind;
            ASSERT_EQ(got, want) << kind << ": the whole picture";
            // Changed parts of every shape: a pixel, a box, a column, the edges.
            const Rect parts[] = {{0, 0, 1, 1},
                                  {c.frame_w - 1, c.frame_h - 1, 1, 1},
                                  {c.frame_w / 3, c.frame_h / 4, 37, 21},
                                  {c.frame_w / 2, 0, 1, c.frame_h},
                                  {0, c.frame_h / 2, c.frame_w, 2}};
            auto after = before;
            for (const Rect& part : parts) {
                for (int y = part.y; y < part.y + part.h; ++y)
                    for (int x = part.x; x < part.x + part.w; ++x) {
                        auto& v = after[std::size_t(y) * std::size_t(c.frame_w) + std::size_t(x)];
                        v = std::uint8_t((v + 9) & 15);
                    }
                a = vector_path.draw(after.data(), table, part, got.data(), pitch);
                b = plain_scaler::draw(plain_path, after.data(), table, {part.x, part.y, part.w, part.h}, want.data(), pitch);
                EXPECT_EQ(a, (Rect{b[0], b[1], b[2], b[3]})) << kind;
                ASSERT_EQ(got, want) << kind << ": after the part at " << part.x << "," << part.y;
            }
        }
    }
}

// The changed part of a frame, found by both paths: single pixels at
// every place in a row of eight bytes and beside the row's ends, boxes,
// and frames whose rows are not whole words.
TEST(ChangedAreaPaths, FindTheSameRectangle) {
    for (int width : {640, 643, 7}) {
        const int height = 5;
        std::vector<std::uint8_t> before(std::size_t(width) * height, 3);
        std::vector<std::pair<int, int>> places;
        for (int x : {0, 1, 7, 8, 9, 15, width / 2, width - 9, width - 8, width - 2, width - 1})
            if (x >= 0 && x < width) places.push_back({x, x % height});
        for (const auto& [x, y] : places) {
            auto after = before;
            after[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 4;
            svc::Rect a = svc::changed_area(before, after, width, height);
            auto b = plain_scaler::changed_area(before, after, width, height);
            EXPECT_EQ(a, (Rect{x, y, 1, 1})) << width << " wide, at " << x << "," << y;
            EXPECT_EQ(a, (Rect{b[0], b[1], b[2], b[3]})) << width << " wide, at " << x << "," << y;
        }
        auto after = before;
        after[1] = after[std::size_t(width) * 3 + std::size_t(width) - 2] = 9;
        auto b = plain_scaler::changed_area(before, after, width, height);
        EXPECT_EQ(svc::changed_area(before, after, width, height), (Rect{b[0], b[1], b[2], b[3]}));
        EXPECT_EQ((Rect{b[0], b[1], b[2], b[3]}), (Rect{1, 0, width - 2, 4})) << width;
        b = plain_scaler::changed_area(before, before, width, height);
        EXPECT_EQ(b[2], 0) << "nothing changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalerPaths,
                         ::testing::Values(Case{640, 350, 640, 480}, Case{640, 350, 1280, 960},
                                           Case{640, 350, 1440, 1080}, Case{640, 480, 1440, 1080},
                                           Case{640, 350, 2880, 2160}, Case{640, 480, 777, 555},
                                           Case{640, 350, 400, 300}, Case{640, 480, 640, 480},
                                           Case{320, 200, 1013, 761}),
                         [](const auto& info) {
                             std::ostringstream o;
                             o << info.param;
                             return o.str();
                         });

}  // namespace
