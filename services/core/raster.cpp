// The VGA raster: modes 0, 9 and 12, their pages, the colour table and the
// drawing and text operations, all on byte-per-pixel pages.
#include "raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors.h"

namespace svc {

namespace {

// The 16 colours every mode starts with.
constexpr std::array<Rgb, 16> start_colours{{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

// In mode 9 (and the text screen) the attribute controller sends colour 6 to
// register 20 and colours 8..15 to registers 56..63, as the EGA did.
constexpr std::array<int, 16> ega_registers{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Register k of the EGA's 64 colours: bits rgbRGB, capitals worth 42, small 21.
Rgb ega_colour(int k) {
    auto level = [k](int high, int low) {
        return std::uint8_t(((k >> high) & 1) * 42 + ((k >> low) & 1) * 21);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

// Mode 9's pixels are taller than wide: 350 lines fill a 4:3 screen.
constexpr double mode9_aspect = 187.0 / 256.0;

// Pixel coordinates must fit the adapter's 16-bit arithmetic.
constexpr double coordinate_limit = 32767;

// Round to nearest, ties to even, as nearbyint does in the default rounding
// mode, without a library call: adding and taking away 1.5 * 2^52 leaves
// the nearest whole number. Exact for |v| < 2^51; callers stay within 32767.
int round_even(double v) {
    constexpr double shift = 6755399441055744.0;
    return int((v + shift) - shift);
}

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

// The eight pixels of each byte of a glyph row: colour 15 where a bit is
// set, the leftmost pixel from bit 7.
constexpr std::array<std::array<std::uint8_t, 8>, 256> glyph_rows = [] {
    std::array<std::array<std::uint8_t, 8>, 256> rows{};
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < 8; ++x) rows[std::size_t(bits)][std::size_t(x)] = (bits & (0x80 >> x)) ? 15 : 0;
    return rows;
}();

}  // namespace

Raster::Raster(int video_memory_kib) : memory_kib_(video_memory_kib) {
    set_mode(0, 0, 0, 0);
}

void Raster::set_mode(int mode, int colour_switch, int active_page, int visual_page) {
    if (colour_switch < 0 || colour_switch > 255) illegal("colour switch out of range");
    int pages = 0;
    int width = 640, height = 0, rows = 0, cell = 0;
    switch (mode) {
    case 0: pages = 1; height = 400; rows = 25; cell = 16; break;
    case 9:
        // A page of mode 9 takes 112000 bytes: two fit in 256 KiB, one in less.
        pages = memory_kib_ >= 256 ? 2 : 1;
        height = 350; rows = 25; cell = 14;
        break;
    case 12:
        pages = memory_kib_ * 1024 >= 640 * 480 / 2 ? 1 : 0;
        height = 480; rows = 30; cell = 16;
        break;
    default: illegal("no screen mode " + std::to_string(mode));
    }
    if (pages == 0) illegal("mode 12 needs more display memory");
    if (active_page < 0 || active_page >= pages || visual_page < 0 || visual_page >= pages)
        illegal("mode " + std::to_string(mode) + " has no such page");
    mode_ = mode;
    width_ = width;
    height_ = height;
    rows_ = rows;
    cell_height_ = cell;
    active_ = active_page;
    visual_ = visual_page;
    // Every page blank once; the storage of the pages before is reused.
    pages_.resize(std::size_t(pages));
    for (auto& page : pages_) page.assign(std::size_t(width * height), std::uint8_t{0});
    for (int k = 0; k < 64; ++k) dac_[std::size_t(k)] = ega_colour(k);
    for (int k = 64; k < 256; ++k) dac_[std::size_t(k)] = {};
    std::copy(start_colours.begin(), start_colours.end(), dac_.begin());
    dac_index_ = dac_component_ = 0;
    window_ = false;
    home();
}

void Raster::clear() {
    auto& page = pages_[std::size_t(active_)];
    std::memset(page.data(), 0, page.size());
    home();
}

void Raster::home() {
    row_ = column_ = 1;
    // The last point goes to the centre pixel, expressed in the current units.
    double cx = width_ / 2, cy = height_ / 2;
    if (window_) {
        last_x_ = wx1_ + cx * (wx2_ - wx1_) / (width_ - 1);
        last_y_ = downward_ ? wy1_ + cy * (wy2_ - wy1_) / (height_ - 1)
                            : wy2_ - cy * (wy2_ - wy1_) / (height_ - 1);
    } else {
        last_x_ = cx;
        last_y_ = cy;
    }
}

void Raster::locate(int row, int column) {
    if (row < 1 || row > rows_ || column < 1 || column > 80) illegal("no such text cell");
    row_ = row;
    column_ = column;
}

void Raster::new_line() {
    column_ = 1;
    if (row_ < rows_) {
        ++row_;
        return;
    }
    // Scroll the text grid up by one row of cells; the bottom row is blank.
    auto& page = pages_[std::size_t(active_)];
    std::size_t shift = std::size_t(cell_height_ * width_);
    std::memmove(page.data(), page.data() + shift, page.size() - shift);
    std::memset(page.data() + page.size() - shift, 0, shift);
}

void Raster::glyph(int row, int column, std::uint8_t byte) {
    auto& page = pages_[std::size_t(active_)];
    const std::uint8_t* bits = cell_height_ == 14 ? glyphs_8x14[byte] : glyphs_8x16[byte];
    std::uint8_t* at = page.data() + std::size_t(((row - 1) * cell_height_) * width_ + (column - 1) * 8);
    for (int y = 0; y < cell_height_; ++y, at += width_) std::memcpy(at, glyph_rows[bits[y]].data(), 8);
}

std::pair<int, int> Raster::print(std::string_view text) {
    std::pair<int, int> start{row_, column_};
    for (char ch : text) {
        if (column_ > 80) new_line();
        glyph(row_, column_, std::uint8_t(ch));
        ++column_;
    }
    new_line();
    return start;
}

void Raster::set_window(double x1, double y1, double x2, double y2, bool downward) {
    require_graphics("world window");
    if (x1 == x2 || y1 == y2 || !std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) ||
        !std::isfinite(y2))
        illegal("empty world window");
    // The corners are kept as given: reversed ones mirror the picture.
    wx1_ = x1;
    wx2_ = x2;
    wy1_ = y1;
    wy2_ = y2;
    downward_ = downward;
    window_ = true;
}

void Raster::require_graphics(const char* what) const {
    if (mode_ == 0) illegal(std::string(what) + " needs a graphics mode");
}

int Raster::register_of(int colour) const {
    return mode_ == 12 ? colour : ega_registers[std::size_t(colour & 15)];
}

int Raster::resolve_colour(int colour) const {
    if (colour == default_colour) return 15;
    if (colour < 0 || colour > 15) illegal("colour " + std::to_string(colour) + " out of range");
    return colour;
}

std::pair<double, double> Raster::absolute(Point p, double from_x, double from_y) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) illegal("point is not a number");
    return p.relative ? std::pair{from_x + p.x, from_y + p.y} : std::pair{p.x, p.y};
}

Raster::Pixel Raster::to_pixel(double x, double y) const {
    double px = x, py = y;
    if (window_) {
        px = (x - wx1_) * 639 / (wx2_ - wx1_);
        py = downward_ ? (y - wy1_) * (height_ - 1) / (wy2_ - wy1_) : (wy2_ - y) * (height_ - 1) / (wy2_ - wy1_);
    }
    if (!(std::fabs(px) <= coordinate_limit) || !(std::fabs(py) <= coordinate_limit))
        illegal("point outside the adapter's range");
    return {round_even(px), round_even(py)};
}

void Raster::bresenham(Pixel a, Pixel b, std::uint8_t c) {
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    // The page and its size held in locals: stores to the pixels could
    // otherwise alias them and force a reload at every step.
    std::uint8_t* page = pages_[std::size_t(active_)].data();
    const int w = width_, h = height_;
    auto on_screen = [w, h](Pixel p) { return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h; };
    if (on_screen(a) && on_screen(b)) {
        // Every point between two points of the screen is on it: the same
        // steps, on a pointer into the page with no test per pixel. Each
        // step moves along the longer axis (the error test for it always
        // passes there), so only the other move is chosen, by a select
        // rather than a branch, which could not guess the slope's pattern.
        std::uint8_t* at = page + a.y * w + a.x;
        const std::ptrdiff_t row_step = std::ptrdiff_t(sy) * w;
        *at = c;
        if (dx >= -dy) {
            for (int n = dx; n > 0; --n) {
                bool down = 2 * err <= dx;
                int after = err + dy;
                err = down ? after + dx : after;
                std::uint8_t* next = at + sx;
                at = down ? next + row_step : next;
                *at = c;
            }
        } else {
            for (int n = -dy; n > 0; --n) {
                bool across = 2 * err >= dy;
                int after = err + dx;
                err = across ? after + dy : after;
                std::uint8_t* next = at + row_step;
                at = across ? next + sx : next;
                *at = c;
            }
        }
        return;
    }
    for (;;) {
        if (on_screen(a)) page[a.y * w + a.x] = c;
        if (a.x == b.x && a.y == b.y) break;
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; a.x += sx; }
        if (e2 <= dx) { err += dx; a.y += sy; }
    }
}

void Raster::filled_rect(Pixel a, Pixel b, std::uint8_t c) {
    int x0 = std::max(std::min(a.x, b.x), 0), x1 = std::min(std::max(a.x, b.x), width_ - 1);
    int y0 = std::max(std::min(a.y, b.y), 0), y1 = std::min(std::max(a.y, b.y), height_ - 1);
    if (x0 > x1 || y0 > y1) return;
    auto& page = pages_[std::size_t(active_)];
    for (int y = y0; y <= y1; ++y)
        std::memset(page.data() + std::size_t(y * width_ + x0), c, std::size_t(x1 - x0 + 1));
}

void Raster::line(Point first, Point second, int colour, LineKind kind) {
    require_graphics("Draw line");
    std::uint8_t c = std::uint8_t(resolve_colour(colour));
    auto [x1, y1] = absolute(first, last_x_, last_y_);
    auto [x2, y2] = absolute(second, x1, y1);
    Pixel a = to_pixel(x1, y1), b = to_pixel(x2, y2);
    switch (kind) {
    case LineKind::line: bresenham(a, b, c); break;
    case LineKind::filled_box: filled_rect(a, b, c); break;
    case LineKind::box:
        filled_rect({a.x, a.y}, {b.x, a.y}, c);
        filled_rect({a.x, b.y}, {b.x, b.y}, c);
        filled_rect({a.x, a.y}, {a.x, b.y}, c);
        filled_rect({b.x, a.y}, {b.x, b.y}, c);
        break;
    }
    last_x_ = x2;
    last_y_ = y2;
}

const Raster::CircleShape& Raster::circle_shape(double a, double b) {
    for (CircleShape& shape : circle_shapes_) {
        if (shape.a != a || shape.b != b || shape.offsets.empty()) continue;
        if (shape.width != width_) {
            shape.width = width_;
            shape.steps.clear();
            for (const Offset& o : shape.offsets) shape.steps.push_back(std::ptrdiff_t(o.dy) * width_ + o.dx);
        }
        return shape;
    }
    // Shapes larger than the screen are made afresh each time, not kept.
    bool keep = a <= 1024 && b <= 1024;
    CircleShape& shape = keep ? circle_shapes_[circle_next_] : circle_scratch_;
    if (keep) circle_next_ = (circle_next_ + 1) % circle_shapes_.size();
    shape.a = a;
    shape.b = b;
    std::vector<Offset>& out = shape.offsets;
    out.clear();
    int ra = round_even(a), rb = round_even(b);
    if (ra == 0 || rb == 0) {
        for (int dx = -ra; dx <= ra; ++dx) out.push_back({dx, 0});
        for (int dy = -rb; dy <= rb; ++dy) out.push_back({0, dy});
    } else {
        for (int dx = -ra; dx <= ra; ++dx) {
            double t = 1.0 - (dx / a) * (dx / a);
            int dy = round_even(b * std::sqrt(std::max(0.0, t)));
            out.push_back({dx, -dy});
            out.push_back({dx, dy});
        }
        for (int dy = -rb; dy <= rb; ++dy) {
            double t = 1.0 - (dy / b) * (dy / b);
            int dx = round_even(a * std::sqrt(std::max(0.0, t)));
            out.push_back({-dx, dy});
            out.push_back({dx, dy});
        }
    }
    // The two scans meet on many points; one colour is drawn, so each
    // point need be set once, in any order.
    auto before = [](Offset p, Offset q) { return p.dy != q.dy ? p.dy < q.dy : p.dx < q.dx; };
    auto same = [](Offset p, Offset q) { return p.dx == q.dx && p.dy == q.dy; };
    std::sort(out.begin(), out.end(), before);
    out.erase(std::unique(out.begin(), out.end(), same), out.end());
    shape.reach_x = ra;
    shape.reach_y = rb;
    shape.width = width_;
    shape.steps.clear();
    for (const Offset& o : out) shape.steps.push_back(std::ptrdiff_t(o.dy) * width_ + o.dx);
    return shape;
}

void Raster::circle(Point centre, double radius, int colour) {
    require_graphics("Draw circle");
    std::uint8_t c = std::uint8_t(resolve_colour(colour));
    auto [x, y] = absolute(centre, last_x_, last_y_);
    if (!std::isfinite(radius) || radius < 0) illegal("circle radius out of range");
    Pixel m = to_pixel(x, y);
    double a = window_ ? radius * 639 / std::fabs(wx2_ - wx1_) : radius;
    if (!(a <= coordinate_limit)) illegal("circle radius out of range");
    double b = a * (mode_ == 9 ? mode9_aspect : 1.0);
    // The outline is the union of a scan by columns and a scan by rows; each
    // covers the part of the curve the other's steps would leave open, so the
    // result is 8-connected and a 4-connected fill cannot pass through it.
    // The shapes are kept: programs draw the same circles often.
    const CircleShape& shape = circle_shape(a, b);
    std::uint8_t* page = pages_[std::size_t(active_)].data();
    const int w = width_, h = height_;
    if (m.x - shape.reach_x >= 0 && m.x + shape.reach_x < w && m.y - shape.reach_y >= 0 &&
        m.y + shape.reach_y < h) {
        // The whole outline on the screen: each point a step from the centre.
        std::uint8_t* middle = page + m.y * w + m.x;
        for (std::ptrdiff_t s : shape.steps) middle[s] = c;
    } else {
        for (const Offset& o : shape.offsets) {
            int px = m.x + o.dx, py = m.y + o.dy;
            if (px >= 0 && py >= 0 && px < w && py < h) page[py * w + px] = c;
        }
    }
    if (!circle_scratch_.offsets.empty()) circle_scratch_ = {};
    last_x_ = x;
    last_y_ = y;
}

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

void Raster::copy(int source, int destination) {
    int pages = page_count();
    if (source < 0 || source >= pages || destination < 0 || destination >= pages) illegal("no such page to copy");
    if (source != destination) pages_[std::size_t(destination)] = pages_[std::size_t(source)];
}

std::optional<int> Raster::out(int port, int value) {
    if (port < 0 || port > 0xFFFF || value < 0 || value > 255) illegal("port or value out of range");
    if (port == 0x3C8) {
        dac_index_ = value;
        dac_component_ = 0;
    } else if (port == 0x3C9) {
        // The DAC takes six bits a component; a register is set by its third write.
        dac_pending_[std::size_t(dac_component_)] = value & 63;
        if (++dac_component_ == 3) {
            int done = dac_index_;
            dac_[std::size_t(done)] = {std::uint8_t(dac_pending_[0]), std::uint8_t(dac_pending_[1]),
                                       std::uint8_t(dac_pending_[2])};
            dac_component_ = 0;
            dac_index_ = (dac_index_ + 1) & 255;
            return done;
        }
    }
    return std::nullopt;
}

std::uint8_t Raster::pixel(int page, int x, int y) const {
    if (page < 0 || page >= page_count() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pages_[std::size_t(page)][std::size_t(y * width_ + x)];
}

Frame Raster::frame() const {
    Frame f;
    f.width = width_;
    f.height = height_;
    f.text_mode = mode_ == 0;
    f.pixels = pages_[std::size_t(visual_)];
    for (int c = 0; c < 16; ++c) f.colours[std::size_t(c)] = dac_[std::size_t(register_of(c))];
    return f;
}

}  // namespace svc
