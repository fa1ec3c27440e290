// The presenter's pixel work: a frame's colour numbers turned into 32-bit
// pixels of its place in the output in one pass, through a 16-entry colour
// table. Whole-pixel replication by column and row tables; only the edge
// columns and rows where the scale is not whole blend their two neighbours
// (the look of enlarging by whole factors, then bringing the result down
// to the picture's size with linear filtering). No devices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kit/view.h"

namespace svc {

class Scaler {
public:
    // Scales frames of frame_w x frame_h into pictures of out_w x out_h,
    // as scaling_for() chooses; nothing is drawn for an empty size.
    void layout(int frame_w, int frame_h, int out_w, int out_h);

    // Draws the part of the picture that the frame's rectangle `changed`
    // reaches, from `pixels` (colour numbers, frame_w a row) through
    // `colours` (a pixel value for each colour number, 8 bits a channel in
    // any order), into `out` (the picture's top left pixel, `pitch` pixels
    // a row). Returns the picture's rectangle that was drawn.
    Rect draw(const std::uint8_t* pixels, const std::array<std::uint32_t, 16>& colours, const Rect& changed,
              std::uint32_t* out, int pitch);

    int width() const { return out_w_; }
    int height() const { return out_h_; }

    // One output column or row: source index `a`, and the weight (of 256)
    // of source index a + 1 beside it; 0 where the output is `a` alone.
    struct Tap {
        int a = 0;
        std::uint32_t w = 0;
    };
    // The taps of `out` outputs over `in` sources enlarged `factor` times.
    static std::vector<Tap> taps(int in, int factor, int out);

private:
    // The span of outputs whose taps reach sources first..last.
    static void reach(const std::vector<Tap>& taps, int first, int last, int& from, int& to);
    // Output row pixels from..to of source row `row`.
    void expand(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from, int to,
                std::uint32_t* out) const;

    int frame_w_ = 0, frame_h_ = 0, out_w_ = 0, out_h_ = 0;
    std::vector<Tap> cols_, rows_;
    std::vector<int> source_of_;  // the source column of each output column
    std::vector<int> first_of_;   // the first output column of each source column, and out_w last
    std::vector<int> blended_;   // the output columns that blend
    std::vector<int> blend_of_;  // the blending output column of each source column, or -1
    std::vector<std::uint32_t> blend_source_;  // the source column of each blending column
    // Enlarged source rows, two kept (the rows above and below a blend).
    struct Enlarged {
        const std::uint8_t* source = nullptr;
        std::vector<std::uint32_t> pixels;
        long used = 0;
    };
    const std::uint32_t* enlarged(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from,
                                  int to);
    // Source row `row` enlarged, if one of the two kept holds it.
    const std::uint32_t* kept(const std::uint8_t* row);
    // The blending columns of a row, mixed.
    void blend_columns(const std::uint8_t* row, const std::array<std::uint32_t, 16>& colours, int from, int to,
                       std::uint32_t* out) const;
    // Output columns x0..x1 of a row between source rows `above` and
    // `below` (enlarged as p and q), already holding p: mixed with q, q's
    // weight w, wherever the two rows differ.
    void blend_differing(const std::uint8_t* above, const std::uint8_t* below, const std::uint32_t* p,
                         const std::uint32_t* q, const std::array<std::uint32_t, 16>& colours, std::uint32_t w, int x0,
                         int x1, std::uint32_t* out);
    // The pixels of both a blending column and row whose source columns
    // are lo..hi, four mixed at once, into output columns x0..x1 at out.
    void blend_corners(const std::uint8_t* above, const std::uint8_t* below, const std::array<std::uint32_t, 16>& colours,
                       std::uint32_t wy, int lo, int hi, int x0, int x1, std::uint32_t* out) const;
    std::array<Enlarged, 2> kept_;
    std::vector<char> next_same_;  // of each source row: equal to the one below
    std::vector<char> differs_;    // of each 16 source columns of a blended row: the two rows differ there
    long uses_ = 0;
};

// Channel by channel (8 bits each) a mix of p and q with q's weight w of 256.
inline std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    std::uint32_t v = 256 - w;
    std::uint32_t rb = ((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w + 0x800080u) >> 8 & 0xFF00FFu;
    std::uint32_t ag = (((p >> 8) & 0xFF00FFu) * v + ((q >> 8) & 0xFF00FFu) * w + 0x800080u) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace svc
