// The raster's lines, boxes and circles, in world units or pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/raster.h"

namespace svc {

namespace {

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

}  // namespace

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

}  // namespace svc
