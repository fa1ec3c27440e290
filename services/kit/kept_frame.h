// The frame last shown, kept once: the services keep it when they show a
// frame and hand backends a view of it, so pacing, the presenter, the page,
// the scripted backend and captures all read the same pixels, and a frame
// is compared and copied once on its way out. Also the frame compare
// itself, which a presenter's drawing of changed parts relies on.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kit/backend.h"

namespace svc {

// The rectangle of a frame whose pixels differ between `before` and
// `after` (both width x height colour numbers); empty when none do.
Rect changed_area(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width, int height);

class KeptFrame {
public:
    // The pixels of `frame` that differ from the kept frame's: the whole
    // frame when none is kept or it has another size or mode.
    Rect changed_from(const Frame& frame) const;

    // Keeps `frame`, whose pixels differ from the kept ones in `changed`
    // alone (changed_from's answer): only those rows are copied.
    void keep(const Frame& frame, const Rect& changed);
    // Keeps `frame`, comparing it first; returns the part that changed.
    Rect keep(const Frame& frame);

    // The kept frame, its pixels valid until the next keep(); `changed` as
    // given to the last keep().
    Frame view() const;

    // The kept frame's colours.
    const std::array<Rgb, 16>& colours() const { return colours_; }

    // Whether a frame is kept of the size and mode of `frame`.
    bool same_shape(const Frame& frame) const;

private:
    bool holds_ = false;
    int width_ = 0, height_ = 0;
    bool text_ = false;
    std::array<Rgb, 16> colours_{};
    std::vector<std::uint8_t> pixels_;
    Rect changed_;
};

}  // namespace svc
