// The kept frame and the frame compare.
#include "kit/kept_frame.h"

#include <algorithm>
#include <cstring>

namespace svc {

namespace {

// Whether n bytes at p and q are the same. The C library's compare where
// it is a vector one; elsewhere (a page's build, whose library compares a
// byte at a time) eight bytes at a step.
bool same_bytes(const std::uint8_t* p, const std::uint8_t* q, std::size_t n) {
#if defined(__SSE2__)
    return std::memcmp(p, q, n) == 0;
#else
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Copied into locals because a row may start at any address, where a direct 64-bit read
        // could be misaligned.
        std::uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, q + i, 8);
        if (a != b) return false;
    }
    // The last n % 8 bytes, which the steps of eight leave over.
    for (; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
#endif
}

}  // namespace


Rect changed_area(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width, int height) {
    std::size_t n = std::size_t(width) * std::size_t(height);
    if (width <= 0 || height <= 0 || before.size() < n || after.size() < n) return {};
    // `left` and `right` start outside the row, so the first differing row sets both.
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = before.data() + std::size_t(y) * std::size_t(width);
        const std::uint8_t* q = after.data() + std::size_t(y) * std::size_t(width);
        if (same_bytes(p, q, std::size_t(width))) continue;
        if (top < 0) top = y;
        bottom = y;
        // This row is known to differ, so both scans stop inside it without a bounds test.
        int l = 0, r = width - 1;
        while (p[l] == q[l]) ++l;
        while (p[r] == q[r]) --r;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0) return {};
    // Differences at columns 3 and 7 of row 2 and column 5 of row 4 give {3, 2, 5, 3}.
    return {left, top, right - left + 1, bottom - top + 1};
}

bool KeptFrame::same_shape(const Frame& f) const {
    // The size tests also protect the copy in keep(): a frame kept with too few pixels never
    // matches, so the next one replaces it whole.
    return holds_ && f.width == width_ && f.height == height_ && f.text_mode == text_ &&
           pixels_.size() == std::size_t(std::max(f.width, 0)) * std::size_t(std::max(f.height, 0)) &&
           f.pixels.size() >= pixels_.size();
}

Rect KeptFrame::changed_from(const Frame& f) const {
    if (!same_shape(f)) return {0, 0, std::max(f.width, 0), std::max(f.height, 0)};
    return changed_area(pixels_, f.pixels, width_, height_);
}

void KeptFrame::keep(const Frame& f, const Rect& changed) {
    std::size_t n = std::size_t(std::max(f.width, 0)) * std::size_t(std::max(f.height, 0));
    n = std::min(n, f.pixels.size());
    if (!same_shape(f)) {
        // This may move the storage, so a span from an earlier view() must not be used after it.
        pixels_.assign(f.pixels.begin(), f.pixels.begin() + std::ptrdiff_t(n));
    } else if (!changed.empty()) {
        // Whole rows: the changed part's rows are one run of bytes.
        std::size_t from = std::size_t(changed.y) * std::size_t(f.width);
        std::size_t count = std::size_t(changed.h) * std::size_t(f.width);
        std::memcpy(pixels_.data() + from, f.pixels.data() + from, count);
    }
    // Set even when no pixel was copied, as a palette change alone leaves `changed` empty. The
    // size and mode wait until here because same_shape() above needs the old ones.
    holds_ = true;
    width_ = f.width;
    height_ = f.height;
    text_ = f.text_mode;
    colours_ = f.colours;
    changed_ = changed;
}

Rect KeptFrame::keep(const Frame& f) {
    // Compared before keeping, which overwrites the old pixels.
    Rect changed = changed_from(f);
    keep(f, changed);
    return changed;
}

Frame KeptFrame::view() const {
    Frame f;
    if (!holds_) return f;
    f.width = width_;
    f.height = height_;
    f.text_mode = text_;
    f.pixels = pixels_;
    f.colours = colours_;
    f.changed = changed_;
    return f;
}

}  // namespace svc
