// The presenter's pixel work, in one pass from colour numbers to pixels.
#include "scaler.h"

#include <algorithm>
#include <cstring>

namespace svc::desktop {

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
    upper_.assign(std::size_t(out_w), 0);
    lower_.assign(std::size_t(out_w), 0);
}

namespace {

// Channel by channel a mix of the four pixels around a point, at x weight
// wx and y weight wy of 256 from the top left one.
std::uint32_t blend4(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::uint32_t wx,
                     std::uint32_t wy) {
    std::uint32_t w_tl = (256 - wx) * (256 - wy), w_tr = wx * (256 - wy), w_bl = (256 - wx) * wy, w_br = wx * wy;
    std::uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sum = (tl >> shift & 0xFF) * w_tl + (tr >> shift & 0xFF) * w_tr + (bl >> shift & 0xFF) * w_bl +
                            (br >> shift & 0xFF) * w_br;
        v |= ((sum + 32768) >> 16) << shift;
    }
    return v;
}

}  // namespace

void Scaler::reach(const std::vector<Tap>& taps, int first, int last, int& from, int& to) {
    int n = int(taps.size());
    from = 0;
    while (from < n && taps[std::size_t(from)].a + (taps[std::size_t(from)].w ? 1 : 0) < first) ++from;
    to = n;
    while (to > from && taps[std::size_t(to - 1)].a > last) --to;
}

void Scaler::expand(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from, int to,
                    std::uint32_t* out) const {
    const Tap* c = cols_.data();
    for (int x = from; x < to; ++x) {
        const Tap& t = c[x];
        std::uint32_t p = colours[row[t.a] & 15];
        *out++ = t.w ? blend(p, colours[row[t.a + 1] & 15], t.w) : p;
    }
}

Rect Scaler::draw(const std::uint8_t* pixels, const std::array<std::uint32_t, 16>& colours, const Rect& changed,
                  std::uint32_t* out, int pitch) {
    if (out_w_ == 0 || changed.w <= 0 || changed.h <= 0) return {};
    int x0, x1, y0, y1;
    reach(cols_, changed.x, changed.x + changed.w - 1, x0, x1);
    reach(rows_, changed.y, changed.y + changed.h - 1, y0, y1);
    if (x0 >= x1 || y0 >= y1) return {};
    std::size_t n = std::size_t(x1 - x0), bytes = n * sizeof(std::uint32_t);
    // The two source rows last enlarged, kept for the blended rows between them.
    int upper_row = -1, lower_row = -1;
    const std::uint32_t* previous = nullptr;
    Tap previous_tap{-1, 0};
    for (int y = y0; y < y1; ++y) {
        const Tap& t = rows_[std::size_t(y)];
        std::uint32_t* dst = out + std::size_t(y) * std::size_t(pitch) + x0;
        if (previous && t.a == previous_tap.a && t.w == previous_tap.w) {
            std::memcpy(dst, previous, bytes);  // a row that repeats is copied whole
        } else if (t.w == 0) {
            if (t.a == upper_row) std::memcpy(dst, upper_.data(), bytes);
            else if (t.a == lower_row) std::memcpy(dst, lower_.data(), bytes);
            else expand(pixels + std::size_t(t.a) * std::size_t(frame_w_), colours, x0, x1, dst);
        } else {
            // Keep upper_ on row a and lower_ on row a + 1.
            if (lower_row == t.a) {
                std::swap(upper_, lower_);
                std::swap(upper_row, lower_row);
            }
            if (upper_row != t.a) {
                expand(pixels + std::size_t(t.a) * std::size_t(frame_w_), colours, x0, x1, upper_.data());
                upper_row = t.a;
            }
            if (lower_row != t.a + 1) {
                expand(pixels + std::size_t(t.a + 1) * std::size_t(frame_w_), colours, x0, x1, lower_.data());
                lower_row = t.a + 1;
            }
            const std::uint32_t* p = upper_.data();
            const std::uint32_t* q = lower_.data();
            const std::uint8_t* above = pixels + std::size_t(t.a) * std::size_t(frame_w_);
            const std::uint8_t* below = above + frame_w_;
            const Tap* c = cols_.data() + x0;
            for (std::size_t i = 0; i < n; ++i) {
                // Where the column blends too, the four pixels mix at once,
                // rounded once.
                if (c[i].w == 0) dst[i] = blend(p[i], q[i], t.w);
                else dst[i] = blend4(colours[above[c[i].a] & 15], colours[above[c[i].a + 1] & 15],
                                     colours[below[c[i].a] & 15], colours[below[c[i].a + 1] & 15], c[i].w, t.w);
            }
        }
        previous = dst;
        previous_tap = t;
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace svc::desktop
