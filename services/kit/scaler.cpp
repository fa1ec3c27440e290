// The presenter's pixel work, in one pass from colour numbers to pixels.
#include "kit/scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace svc {

Rect changed_area(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width, int height) {
    std::size_t n = std::size_t(width) * std::size_t(height);
    if (width <= 0 || height <= 0 || before.size() < n || after.size() < n) return {};
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = before.data() + std::size_t(y) * std::size_t(width);
        const std::uint8_t* q = after.data() + std::size_t(y) * std::size_t(width);
        if (std::memcmp(p, q, std::size_t(width)) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int l = 0, r = width - 1;
        while (p[l] == q[l]) ++l;
        while (p[r] == q[r]) --r;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

std::vector<Scaler::Tap> Scaler::taps(int in, int factor, int out) {
    std::vector<Tap> t(std::size_t(std::max(out, 0)));
    if (in <= 0 || factor <= 0 || out <= 0) return t;
    // Output x samples the enlarged row at u = (x + 0.5) * wide / out - 0.5,
    // kept in halves of an output pixel to stay in whole numbers.
    long long wide = (long long)in * factor, twice = 2LL * out;
    for (int x = 0; x < out; ++x) {
        long long num = (2LL * x + 1) * wide - out;
        Tap& tap = t[std::size_t(x)];
        if (num <= 0) continue;  // before the first pixel's middle: the first alone
        long long i = num / twice, r = num % twice;
        if (i >= wide - 1) {
            tap.a = in - 1;
            continue;
        }
        tap.a = int(i / factor);
        if (r == 0 || (i + 1) / factor == tap.a) continue;
        auto w = std::uint32_t((r * 256 + out) / twice);
        if (w >= 256) ++tap.a;  // rounds to the next pixel alone
        else tap.w = w;
    }
    return t;
}

void Scaler::layout(int frame_w, int frame_h, int out_w, int out_h) {
    if (frame_w == frame_w_ && frame_h == frame_h_ && out_w == out_w_ && out_h == out_h_) return;
    frame_w_ = frame_w;
    frame_h_ = frame_h;
    out_w_ = out_w;
    out_h_ = out_h;
    cols_.clear();
    rows_.clear();
    if (frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0) {
        out_w_ = out_h_ = 0;
        return;
    }
    // Whole factors are the enlargement itself; else the enlargement is the
    // least whole one at least the picture's size.
    Scaling s = scaling_for(Rect{0, 0, out_w, out_h}, frame_w, frame_h);
    int fx = s.direct ? out_w / frame_w : s.prescale_w / frame_w;
    int fy = s.direct ? out_h / frame_h : s.prescale_h / frame_h;
    cols_ = taps(frame_w, fx, out_w);
    rows_ = taps(frame_h, fy, out_h);
    blended_.clear();
    source_of_.assign(std::size_t(out_w), 0);
    for (int x = 0; x < out_w; ++x) {
        const Tap& t = cols_[std::size_t(x)];
        source_of_[std::size_t(x)] = t.a;
        if (t.w) blended_.push_back(x);
    }
    for (Enlarged& k : kept_) k.pixels.assign(std::size_t(out_w), 0);
    mixed_.assign(std::size_t(out_w), 0);
}

namespace {

// Channel by channel a mix of the four pixels around a point, at x weight
// wx and y weight wy of 256 from the top left one, rounded once. Two
// channels at a time, each in 32 bits of a 64-bit word.
std::uint64_t spread(std::uint32_t p) { return (p & 0xFFu) | std::uint64_t(p & 0xFF0000u) << 16; }

std::uint32_t blend4(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::uint32_t wx,
                     std::uint32_t wy) {
    std::uint64_t w_tl = (256 - wx) * (256 - wy), w_tr = wx * (256 - wy), w_bl = (256 - wx) * wy, w_br = wx * wy;
    constexpr std::uint64_t half = 0x0000800000008000u;
    std::uint64_t low = spread(tl) * w_tl + spread(tr) * w_tr + spread(bl) * w_bl + spread(br) * w_br + half;
    std::uint64_t high = spread(tl >> 8) * w_tl + spread(tr >> 8) * w_tr + spread(bl >> 8) * w_bl +
                         spread(br >> 8) * w_br + half;
    auto pack = [](std::uint64_t v) { return std::uint32_t((v >> 16) & 0xFF) | std::uint32_t((v >> 48) & 0xFF) << 16; };
    return pack(low) | pack(high) << 8;
}

// Writes a row of the picture. The picture goes to the display, not back
// through this processor's caches: where the processor has them, stores
// that bypass the caches write it at about half the cost.
void write_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
#if defined(__SSE2__)
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 15) != 0) {
        *dst++ = *src++;
        --n;
    }
    for (; n >= 4; n -= 4, dst += 4, src += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
#endif
    std::memcpy(dst, src, n * sizeof(std::uint32_t));
}

void end_rows() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace

const std::uint32_t* Scaler::enlarged(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from,
                                      int to) {
    Enlarged* k = kept_[0].source == row ? &kept_[0] : kept_[1].source == row ? &kept_[1] : nullptr;
    if (!k) {
        k = kept_[0].used <= kept_[1].used ? &kept_[0] : &kept_[1];
        expand(row, colours, from, to, k->pixels.data());
        k->source = row;
    }
    k->used = ++uses_;
    return k->pixels.data();
}

void Scaler::reach(const std::vector<Tap>& taps, int first, int last, int& from, int& to) {
    int n = int(taps.size());
    from = 0;
    while (from < n && taps[std::size_t(from)].a + (taps[std::size_t(from)].w ? 1 : 0) < first) ++from;
    to = n;
    while (to > from && taps[std::size_t(to - 1)].a > last) --to;
}

void Scaler::expand(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from, int to,
                    std::uint32_t* out) const {
    // Every column from its own source pixel, then the blending ones mixed.
    const int* a = source_of_.data();
    for (int x = from; x < to; ++x) out[x - from] = colours[row[a[x]] & 15];
    for (auto x = std::lower_bound(blended_.begin(), blended_.end(), from); x != blended_.end() && *x < to; ++x) {
        const Tap& t = cols_[std::size_t(*x)];
        out[*x - from] = blend(out[*x - from], colours[row[t.a + 1] & 15], t.w);
    }
}

Rect Scaler::draw(const std::uint8_t* pixels, const std::array<std::uint32_t, 16>& colours, const Rect& changed,
                  std::uint32_t* out, int pitch) {
    if (out_w_ == 0 || changed.w <= 0 || changed.h <= 0) return {};
    int x0, x1, y0, y1;
    reach(cols_, changed.x, changed.x + changed.w - 1, x0, x1);
    reach(rows_, changed.y, changed.y + changed.h - 1, y0, y1);
    if (x0 >= x1 || y0 >= y1) return {};
    std::size_t n = std::size_t(x1 - x0);
    for (Enlarged& k : kept_) k.source = nullptr;  // enlarged for other columns or pixels
    auto source = [&](int a) { return pixels + std::size_t(a) * std::size_t(frame_w_); };
    auto same = [&](const std::uint8_t* p, const std::uint8_t* q) {
        return p == q || std::memcmp(p, q, std::size_t(frame_w_)) == 0;
    };
    // The last row written, and the source row it shows alone (null if blended).
    const std::uint32_t* previous = nullptr;
    const std::uint8_t* previous_source = nullptr;
    Tap previous_tap{-1, 0};
    for (int y = y0; y < y1; ++y) {
        const Tap& t = rows_[std::size_t(y)];
        std::uint32_t* dst = out + std::size_t(y) * std::size_t(pitch) + x0;
        const std::uint8_t* above = source(t.a);
        // A blend of two equal rows is either of them.
        bool alone = t.w == 0 || same(above, above + frame_w_);
        const std::uint32_t* row;
        if (previous && ((t.a == previous_tap.a && t.w == previous_tap.w) ||
                         (alone && previous_source && same(above, previous_source)))) {
            row = previous;  // a row that repeats is copied whole
        } else if (alone) {
            row = enlarged(above, colours, x0, x1);
        } else {
            const std::uint8_t* below = above + frame_w_;
            const std::uint32_t* p = enlarged(above, colours, x0, x1);
            const std::uint32_t* q = enlarged(below, colours, x0, x1);
            std::uint32_t* m = mixed_.data();
            for (std::size_t i = 0; i < n; ++i) m[i] = blend(p[i], q[i], t.w);
            // Where the column blends too, the four pixels mix at once,
            // rounded once.
            auto first = std::lower_bound(blended_.begin(), blended_.end(), x0);
            for (auto x = first; x != blended_.end() && *x < x1; ++x) {
                const Tap& c = cols_[std::size_t(*x)];
                m[*x - x0] = blend4(colours[above[c.a] & 15], colours[above[c.a + 1] & 15], colours[below[c.a] & 15],
                                    colours[below[c.a + 1] & 15], c.w, t.w);
            }
            row = m;
        }
        write_row(dst, row, n);
        previous = row;
        previous_source = alone ? above : nullptr;
        previous_tap = t;
    }
    end_rows();
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace svc
