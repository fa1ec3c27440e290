// The raster's border fill and its row scans, sixteen pixels a step where
// SSE2 is there.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/raster.h"

namespace svc {

namespace {

// The border fill's scans, sixteen pixels a step where SSE2 is there, else
// eight. A pixel is closed when it has the border colour or the fill's mark
// (the only value with bit 7 set).
bool closed_pixel(std::uint8_t v, std::uint8_t stop) { return v == stop || (v & 0x80); }

#if defined(__SSE2__)
constexpr int scan_step = 16;

// Bit k set when pixel at[k] is closed.
std::uint32_t closed_mask(const std::uint8_t* at, std::uint8_t stop) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i border = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(stop)));
    return std::uint32_t(_mm_movemask_epi8(_mm_or_si128(border, v)));
}
constexpr std::uint32_t all_pixels = 0xFFFF;
#else
constexpr int scan_step = 8;
constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Bit 7 of every byte of `w` that is zero, exactly (no borrow between bytes).
std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & ~highs) + ~highs) | w) & highs; }

// Bit 8k+7 set when pixel at[k] is closed.
std::uint64_t closed_mask(const std::uint8_t* at, std::uint8_t stop) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return zero_bytes(w ^ (ones * stop)) | (w & highs);
}
constexpr std::uint64_t all_pixels = highs;
#endif

// Which pixel of a step a mask bit stands for, and how many bits a pixel takes.
template <typename Mask>
int pixel_of_bit(int bit) {
    return sizeof(Mask) == 8 ? bit / 8 : bit;
}
template <typename Mask>
constexpr int bits_per_pixel = sizeof(Mask) == 8 ? 8 : 1;

// The mask of the pixels of one step that are closed (want_closed) or open.
template <bool want_closed>
auto wanted_mask(const std::uint8_t* at, std::uint8_t stop) {
    auto hit = closed_mask(at, stop);
    return want_closed ? hit : hit ^ all_pixels;
}

// The first pixel in [from, to] that is closed (want_closed) or open; to + 1 if none.
template <bool want_closed>
int scan_forward(const std::uint8_t* row, int from, int to, std::uint8_t stop) {
    using Mask = decltype(closed_mask(row, stop));
    int i = from;
    // Two steps at a time while they fit, then one.
    for (; i + 2 * scan_step <= to + 1; i += 2 * scan_step) {
        Mask first = wanted_mask<want_closed>(row + i, stop);
        Mask second = wanted_mask<want_closed>(row + i + scan_step, stop);
        if (first) return i + pixel_of_bit<Mask>(std::countr_zero(first));
        if (second) return i + scan_step + pixel_of_bit<Mask>(std::countr_zero(second));
    }
    for (; i + scan_step <= to + 1; i += scan_step) {
        Mask hit = wanted_mask<want_closed>(row + i, stop);
        if (hit) return i + pixel_of_bit<Mask>(std::countr_zero(hit));
    }
    if (i > to) return to + 1;
    if (to + 1 >= scan_step) {
        // The rest in one step that ends at `to`, its pixels before i left out.
        int base = to + 1 - scan_step;
        Mask hit = Mask(wanted_mask<want_closed>(row + base, stop) >> ((i - base) * bits_per_pixel<Mask>));
        return hit ? i + pixel_of_bit<Mask>(std::countr_zero(hit)) : to + 1;
    }
    for (; i <= to; ++i)
        if (closed_pixel(row[i], stop) == want_closed) return i;
    return to + 1;
}

// The last closed pixel in [0, from]; -1 if none.
int closed_backward(const std::uint8_t* row, int from, std::uint8_t stop) {
    int i = from;
    for (; i >= scan_step - 1; i -= scan_step) {
        auto hit = closed_mask(row + i - (scan_step - 1), stop);
        if (hit) {
            int top = int(sizeof hit * 8) - 1 - std::countl_zero(hit);
            return i - (scan_step - 1) + pixel_of_bit<decltype(hit)>(top);
        }
    }
    for (; i >= 0; --i)
        if (closed_pixel(row[i], stop)) return i;
    return -1;
}

}  // namespace

void Raster::fill(Point start, int paint, int border) {
    require_graphics("Flood fill");
    std::uint8_t p = std::uint8_t(resolve_colour(paint));
    std::uint8_t stop = std::uint8_t(resolve_colour(border));
    auto [x, y] = absolute(start, last_x_, last_y_);
    Pixel s = to_pixel(x, y);
    last_x_ = x;
    last_y_ = y;
    if (s.x < 0 || s.y < 0 || s.x >= width_ || s.y >= height_) return;
    auto& page = pages_[std::size_t(active_)];
    if (page[std::size_t(s.y * width_ + s.x)] == stop) return;

    // Border fill: every pixel 4-connected to the start that is not of the
    // border colour is painted, even one that has the paint colour already.
    // Reached pixels are marked with a value no colour number has, so no
    // span is taken twice; the marked spans get the paint colour at the end.
    constexpr std::uint8_t mark = 0x80;
    std::uint8_t* px = page.data();
    const int w = width_, h = height_;

    // Each seed remembers the span it came from (its parent, one row away):
    // that part of the parent's row is marked already and needs no scan.
    std::vector<FillSeed>& todo = fill_todo_;
    todo.clear();
    // A seed also keeps the ends of its run that its finding scan saw: a
    // run of open pixels is only ever marked whole, so while its seed is
    // open the run is as it was found, and those ends need no new scan.
    todo.push_back({s.x, s.y, -1, -1, -1, 1, 0});
    std::vector<FillSpan>& spans = fill_spans_;
    spans.clear();
    while (!todo.empty()) {
        // The fields taken one by one: the seed was most often stored just
        // now, and a load of the whole would have to wait for those stores.
        const FillSeed& top = todo.back();
        const FillSeed seed{top.x, top.y, top.left, top.right, top.parent_y, top.parent_left, top.parent_right};
        todo.pop_back();
        std::uint8_t* row = px + seed.y * w;
        if (closed_pixel(row[seed.x], stop)) continue;
        int left = seed.left >= 0 ? seed.left : closed_backward(row, seed.x, stop) + 1;
        int right = seed.right >= 0 ? seed.right : scan_forward<true>(row, seed.x, w - 1, stop) - 1;
        std::memset(row + left, mark, std::size_t(right - left + 1));
        spans.push_back({seed.y, left, right});
        for (int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < 0 || ny >= h) continue;
            const std::uint8_t* n = px + ny * w;
            // One seed for each run of open pixels next to the span, outside
            // the parent's span when this is the parent's row.
            // Most runs start at the range's first pixel, and most of the
            // parent's row beside the parent's span is empty: both are
            // seen without a scan.
            auto seed_runs = [&](int from, int to) {
                for (int i = from; i <= to;) {
                    if (closed_pixel(n[i], stop)) i = scan_forward<false>(n, i + 1, to, stop);
                    if (i > to) break;
                    int end = scan_forward<true>(n, i, to, stop);
                    todo.push_back({i, ny, i > from ? i : -1, end <= to ? end - 1 : -1, seed.y, left, right});
                    i = end;
                }
            };
            if (ny == seed.parent_y) {
                seed_runs(left, std::min(right, seed.parent_left - 1));
                seed_runs(std::max(left, seed.parent_right + 1), right);
            } else {
                seed_runs(left, right);
            }
        }
    }
    for (const FillSpan& span : spans)
        std::memset(px + span.y * w + span.left, p, std::size_t(span.right - span.left + 1));
}

}  // namespace svc
