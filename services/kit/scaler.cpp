// The presenter's pixel work, in one pass from colour numbers to pixels.
#include "kit/scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace svc {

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
    first_of_.assign(std::size_t(frame_w) + 1, out_w);
    for (int x = out_w - 1; x >= 0; --x) first_of_[std::size_t(source_of_[std::size_t(x)])] = x;
    for (int c = frame_w - 1; c >= 0; --c)  // a source column no output starts at
        first_of_[std::size_t(c)] = std::min(first_of_[std::size_t(c)], first_of_[std::size_t(c) + 1]);
    blend_source_.clear();
    blend_of_.assign(std::size_t(frame_w), -1);
    for (int x : blended_) {
        const Tap& t = cols_[std::size_t(x)];
        blend_of_[std::size_t(t.a)] = x;  // one at most: outputs are at least a source pixel apart
        blend_source_.push_back(std::uint32_t(t.a));
    }
    differs_.assign(std::size_t((frame_w + 15) / 16) + 1, 0);
    for (Enlarged& k : kept_) k.pixels.assign(std::size_t(out_w), 0);
}

namespace {

#if !defined(__SSE2__)
// Channel by channel a mix of the four pixels around a point, at x weight
// wx and y weight wy of 256 from the top left one, rounded once. Two
// channels at a time, each in 32 bits of a 64-bit word. (The vector path
// has blend4_lanes.)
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
#endif

#if defined(__SSE2__)
// blend() of four pixels, p and q, with q's weights w (of 256) as 16-bit
// lanes: those of the first two pixels in w01, of the last two in w23.
// Every channel's sum stays below 65536, so 16 bits hold it exactly.
__m128i blend_lanes(__m128i p, __m128i q, __m128i w01, __m128i w23) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
    auto mix = [&](__m128i a, __m128i b, __m128i w) {
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(full, w)), _mm_mullo_epi16(b, w));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    __m128i low = mix(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero), w01);
    __m128i high = mix(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero), w23);
    return _mm_packus_epi16(low, high);
}

// blend4() in vector lanes, the same bits: each row's two pixels mixed
// with 16 bits a channel kept (at most 255 * 256), then the two rows mixed
// in 32 bits and rounded once. `wx` holds 256 - wx in its low four 16-bit
// lanes and wx in its high four; `wy` likewise 256 - wy and wy.
std::uint32_t blend4_lanes(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, __m128i wx,
                           __m128i wy) {
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(tl)), _mm_cvtsi32_si128(int(tr))), zero);
    __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(bl)), _mm_cvtsi32_si128(int(br))), zero);
    __m128i t = _mm_mullo_epi16(top, wx), b = _mm_mullo_epi16(bottom, wx);
    __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(t, b), _mm_unpackhi_epi64(t, b));  // the top row's, the bottom's
    __m128i low = _mm_mullo_epi16(rows, wy), high = _mm_mulhi_epu16(rows, wy);
    __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(0x8000)), 16);
    sum = _mm_packs_epi32(sum, sum);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}

// The low four 16-bit lanes 256 - w, the high four w.
__m128i weight_pair(std::uint32_t w) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - w)), _mm_set1_epi16(short(w)));
}

#endif

// Mixes rows p and q into m, q's weight w of 256.
void blend_rows(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w, std::uint32_t* m, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i weight = _mm_set1_epi16(short(w));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + i),
                         blend_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i)), weight, weight));
#endif
    for (; i < n; ++i) m[i] = blend(p[i], q[i], w);
}

// The first and last place where rows p and q of n pixels (at most sixteen:
// a chunk of a row) differ; false where they do not.
bool differing(const std::uint8_t* p, const std::uint8_t* q, int n, int& first, int& last) {
#if defined(__SSE2__)
    if (n == 16) {  // the places from the compare's bits
        unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))))) &
                         0xFFFFu;
        if (!other) return false;
        first = __builtin_ctz(other);
        last = 31 - __builtin_clz(other);
        return true;
    }
#endif
    int l = 0, r = n - 1;
    while (l < n && p[l] == q[l]) ++l;
    if (l == n) return false;
    while (p[r] == q[r]) --r;
    first = l;
    last = r;
    return true;
}

// Writes a row of the picture. A row is a few kilobytes: the C library's
// copy moves it in its widest stores and keeps it in the caches, where the
// display's server reads it next.
void write_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
    std::memcpy(dst, src, n * sizeof(std::uint32_t));
}


}  // namespace

const std::uint32_t* Scaler::kept(const std::uint8_t* row) {
    for (Enlarged& k : kept_)
        if (k.source == row) {
            k.used = ++uses_;
            return k.pixels.data();
        }
    return nullptr;
}

const std::uint32_t* Scaler::enlarged(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from,
                                      int to) {
    if (const std::uint32_t* p = kept(row)) return p;
    Enlarged* k = kept_[0].used <= kept_[1].used ? &kept_[0] : &kept_[1];
    expand(row, colours, from, to, k->pixels.data());
    k->source = row;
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
#if defined(__SSE2__)
    // A run of equal source pixels makes a run of columns, four at a store.
    // Nothing is written outside from..to: out may be the picture itself.
    const int* first = first_of_.data();
    for (int c = a[from], last = a[to - 1]; c <= last;) {
        const std::uint8_t number = row[c];
        const __m128i same = _mm_set1_epi8(char(number));
        // The run's end, sixteen pixels at a compare while the row has them.
        int e = c + 1;
        for (;;) {
            if (e + 16 > frame_w_) {
                while (e <= last && row[e] == number) ++e;
                break;
            }
            unsigned other = ~unsigned(_mm_movemask_epi8(
                                 _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + e)), same))) &
                             0xFFFFu;
            if (other) {
                e = std::min(e + __builtin_ctz(other), last + 1);
                break;
            }
            e += 16;
            if (e > last) {
                e = last + 1;
                break;
            }
        }
        int begin = std::max(first[c], from), end = std::min(first[e], to);
        const std::uint32_t colour = colours[number & 15];
        std::uint32_t* o = out - from;
        if (end - begin >= 16 && colour == (colour & 0xFFu) * 0x01010101u) {
            // Black (or any colour of four equal bytes) as the C library
            // fills, in its widest stores.
            std::memset(o + begin, int(colour & 0xFFu), std::size_t(end - begin) * sizeof(std::uint32_t));
        } else {
            const __m128i v = _mm_set1_epi32(int(colour));
            int x = begin;
            for (; x + 4 <= end; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), v);
            for (; x < end; ++x) o[x] = colour;
        }
        // Only where a run ends can a column mix two colours.
        int x = blend_of_[std::size_t(e - 1)];
        if (x >= from && x < to) o[x] = blend(colour, colours[row[e] & 15], cols_[std::size_t(x)].w);
        c = e;
    }
#else
    for (int x = from; x < to; ++x) out[x - from] = colours[row[a[x]] & 15];
    blend_columns(row, colours, from, to, out);
#endif
}

// A column between two pixels of one colour number is that colour: only
// the others are mixed (the vector path does it as it enlarges).
void Scaler::blend_columns(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from, int to,
                           std::uint32_t* out) const {
    std::size_t k = std::size_t(std::lower_bound(blended_.begin(), blended_.end(), from) - blended_.begin());
    std::size_t end = std::size_t(std::lower_bound(blended_.begin(), blended_.end(), to) - blended_.begin());
    const std::uint32_t* src = blend_source_.data();
    auto plain = [&](std::size_t i) { return row[src[i]] == row[src[i] + 1]; };
    for (; k < end; ++k)
        if (!plain(k))
            out[blended_[k] - from] =
                blend(out[blended_[k] - from], colours[row[src[k] + 1] & 15], cols_[std::size_t(blended_[k])].w);
}

// Where the four pixels around a corner are two equal columns or two equal
// rows, their mix is the row blend already there (blend4 of a, a, b, b is
// blend(a, b, wy), of a, b, a, b blend(a, b, wx)): only the others are mixed.
void Scaler::blend_corners(const std::uint8_t* above, const std::uint8_t* below,
                           const std::array<std::uint32_t, 16>& colours, std::uint32_t wy, int lo, int hi, int x0,
                           int x1, std::uint32_t* out) const {
#if defined(__SSE2__)
    const __m128i wys = weight_pair(wy);
    auto corner = [&](int a) {
        int x = blend_of_[std::size_t(a)];
        if (x >= x0 && x < x1)
            out[x - x0] = blend4_lanes(colours[above[a] & 15], colours[above[a + 1] & 15], colours[below[a] & 15],
                                       colours[below[a + 1] & 15], weight_pair(cols_[std::size_t(x)].w), wys);
    };
#else
    auto corner = [&](int a) {
        int x = blend_of_[std::size_t(a)];
        if (x >= x0 && x < x1)
            out[x - x0] = blend4(colours[above[a] & 15], colours[above[a + 1] & 15], colours[below[a] & 15],
                                 colours[below[a + 1] & 15], cols_[std::size_t(x)].w, wy);
    };
#endif
#if defined(__SSE2__)
    if (hi - lo == 15) {
        // Sixteen source columns at a test: those whose corner is neither
        // two equal columns nor two equal rows, of which there are few.
        auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i zero = _mm_setzero_si128();
        __m128i tl = load(above + lo), tr = load(above + lo + 1), bl = load(below + lo), br = load(below + lo + 1);
        __m128i across = _mm_or_si128(_mm_xor_si128(tl, tr), _mm_xor_si128(bl, br));
        __m128i down = _mm_or_si128(_mm_xor_si128(tl, bl), _mm_xor_si128(tr, br));
        int mixed = ~(_mm_movemask_epi8(_mm_cmpeq_epi8(across, zero)) | _mm_movemask_epi8(_mm_cmpeq_epi8(down, zero))) &
                    0xFFFF;
        for (; mixed; mixed &= mixed - 1) corner(lo + __builtin_ctz(unsigned(mixed)));
        return;
    }
#endif
    for (int a = lo; a <= hi; ++a)
        if (!((above[a] == above[a + 1] && below[a] == below[a + 1]) ||
              (above[a] == below[a] && above[a + 1] == below[a + 1])))
            corner(a);
}

void Scaler::blend_differing(const std::uint8_t* above, const std::uint8_t* below, const std::uint32_t* p,
                             const std::uint32_t* q, const std::array<std::uint32_t, 16>& colours, std::uint32_t w,
                             int x0, int x1, std::uint32_t* out) {
    const int* first = first_of_.data();
    // Source columns l..r: the output columns that reach them mix.
    auto mix = [&](int l, int r) {
        int xs = l > 0 && blend_of_[std::size_t(l - 1)] >= 0 ? blend_of_[std::size_t(l - 1)] : first[l];
        xs = std::clamp(xs, x0, x1);
        int xe = std::clamp(first[r + 1], xs, x1);
        if (xs >= xe) return;
        blend_rows(p + (xs - x0), q + (xs - x0), w, out + (xs - x0), std::size_t(xe - xs));
    };
    // Sixteen source columns at a test, over the source columns that the
    // output columns reach (and the one after, which the last may blend
    // with); spans that differ a few columns apart mix as one (a mix of two
    // equal pixels is either of them).
    constexpr int chunk = 16;
    const int lo_chunk = source_of_[std::size_t(x0)] / chunk,
              hi_chunk = std::min(source_of_[std::size_t(x1 - 1)] + 1, frame_w_ - 1) / chunk;
    int pending_l = -1, pending_r = -1;
    for (int i = lo_chunk; i <= hi_chunk; ++i) {
        const int c = i * chunk;
#if defined(__SSE2__)
        // Four at a test where the row has them: most are equal.
        if (i % 4 == 0 && i + 3 <= hi_chunk && c + 4 * chunk <= frame_w_) {
            auto equal = [&](int k) {
                return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(above + c + k * chunk)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + c + k * chunk)));
            };
            __m128i all = _mm_and_si128(_mm_and_si128(equal(0), equal(1)), _mm_and_si128(equal(2), equal(3)));
            if (_mm_movemask_epi8(all) == 0xFFFF) {
                for (int k = 0; k < 4; ++k) differs_[std::size_t(i + k)] = 0;
                i += 3;
                continue;
            }
        }
#endif
        int l = 0, r = 0;
        differs_[std::size_t(i)] = differing(above + c, below + c, std::min(chunk, frame_w_ - c), l, r);
        if (!differs_[std::size_t(i)]) continue;
        l += c;
        r += c;
        if (pending_l >= 0 && l - pending_r <= chunk) {
            pending_r = r;
            continue;
        }
        if (pending_l >= 0) mix(pending_l, pending_r);
        pending_l = l;
        pending_r = r;
    }
    if (pending_l >= 0) mix(pending_l, pending_r);
    // Where a column blends too, the four pixels around it mix at once,
    // rounded once: only near where the rows differ (a corner of source
    // columns a and a + 1 reaches into the next sixteen, which is in the
    // range wherever a's column is in the output's).
    differs_[std::size_t(hi_chunk) + 1] = 0;
    for (int i = lo_chunk; i <= hi_chunk && !blended_.empty(); ++i) {
        if (!differs_[std::size_t(i)] && !differs_[std::size_t(i) + 1]) continue;
        const int lo = i * chunk, hi = std::min(lo + chunk - 1, frame_w_ - 2);
        if (lo <= hi) blend_corners(above, below, colours, w, lo, hi, x0, x1, out);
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
    // Which source rows equal the row below them, each pair compared once.
    const int first_row = rows_[std::size_t(y0)].a, last_row = std::min(rows_[std::size_t(y1 - 1)].a + 1, frame_h_ - 1);
    next_same_.resize(std::size_t(frame_h_));
    for (int a = first_row; a < last_row; ++a)
        next_same_[std::size_t(a)] = std::memcmp(source(a), source(a + 1), std::size_t(frame_w_)) == 0;
    auto same = [&](int a, int b) {
        if (a == b) return true;
        if (a - b == 1 || b - a == 1) {
            int upper = std::min(a, b);
            if (upper >= first_row && upper < last_row) return bool(next_same_[std::size_t(upper)]);
        }
        return std::memcmp(source(a), source(b), std::size_t(frame_w_)) == 0;
    };
    // The last row written, and the source row it shows alone (-1 if blended).
    const std::uint32_t* previous = nullptr;
    int previous_source = -1;
    Tap previous_tap{-1, 0};
    // A row enlarged ahead in its own place, as the lower row of the blend
    // before it (-1 when none is).
    int ahead = -1;
    // Whether an output row shows one source row: a blend of two equal rows
    // is either of them.
    auto shows_alone = [&](const Tap& t) { return t.w == 0 || same(t.a, t.a + 1); };
    for (int y = y0; y < y1; ++y) {
        const Tap& t = rows_[std::size_t(y)];
        std::uint32_t* dst = out + std::size_t(y) * std::size_t(pitch) + x0;
        const std::uint8_t* above = source(t.a);
        bool alone = shows_alone(t);
        const std::uint32_t* row;
        if (y == ahead) {
            row = dst;  // written already
        } else if (previous && ((t.a == previous_tap.a && t.w == previous_tap.w) ||
                                (alone && previous_source >= 0 && same(t.a, previous_source)))) {
            row = previous;  // a row that repeats is copied whole
        } else if (alone) {
            // Enlarged already as the lower row of a blend, or now, in place.
            row = kept(above);
            if (!row) {
                expand(above, colours, x0, x1, dst);
                row = dst;
            }
        } else {
            // The row above (often the row just written), and the row mixed
            // only where the two rows differ.
            const std::uint8_t* below = above + frame_w_;
            const std::uint32_t* p =
                previous && previous_source >= 0 && same(t.a, previous_source) ? previous : enlarged(above, colours, x0, x1);
            // The row below, where the next output row shows it alone,
            // enlarged in that row's place: written once, not kept and
            // copied there after.
            const std::uint32_t* q;
            const Tap* next = y + 1 < y1 ? &rows_[std::size_t(y) + 1] : nullptr;
            if (next && next->a == t.a + 1 && shows_alone(*next) && !kept(below)) {
                std::uint32_t* place = dst + pitch;
                expand(below, colours, x0, x1, place);
                q = place;
                ahead = y + 1;
            } else {
                q = enlarged(below, colours, x0, x1);
            }
            write_row(dst, p, n);
            blend_differing(above, below, p, q, colours, t.w, x0, x1, dst);
            row = dst;
        }
        if (row != dst) write_row(dst, row, n);
        previous = row;
        previous_source = alone ? t.a : -1;
        previous_tap = t;
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace svc
