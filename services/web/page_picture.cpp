// The picture to the canvas, its place on the stage and its captures.
#include "web/page_picture.h"

#include "kit/capture.h"
#include "kit/colour.h"
#include "web/page_bridge.h"

namespace svc::web {

PagePicture::PagePicture() { read_stage(); }

int PagePicture::one_number(const Frame& frame) {
    if (frame.pixels.empty()) return -1;
    const int n = frame.pixels[0] & 15;
    for (std::uint8_t p : frame.pixels)
        if ((p & 15) != n) return -1;
    return n;
}

void PagePicture::show(const Frame& frame) {
    if (frame.text_mode) {
        if (!text_) web_present(nullptr, 0, 0, 1, 0, 0, 0, 0, -1);
        text_ = true;
        return;
    }
    // Only the part that changed is drawn again on the stage. New colours,
    // another size or the end of the text screen draw the whole picture:
    // outside the changed part the canvas keeps the last picture's pixels.
    Rect whole{0, 0, frame.width, frame.height};
    bool redrawn = text_ || !held_ || frame.width != shown_.width || frame.height != shown_.height ||
                   frame.colours != shown_.colours;
    Rect changed = redrawn ? whole : frame.changed;
    // Whether the pixels are all of one colour number: asked again only
    // when they changed (a fader's frames change its colours alone).
    if (text_ || !held_ || frame.width != shown_.width || frame.height != shown_.height || !frame.changed.empty())
        one_number_ = one_number(frame);
    shown_ = frame;
    held_ = true;
    if (changed.empty()) return;
    text_ = false;
    if (view_.frame(frame.width, frame.height) || unplaced_) place();
    auto colour = colour_table(frame.colours, pack_rgba_bytes);
    std::size_t width = std::size_t(frame.width);
    rgba_.resize(width * std::size_t(frame.height));
    int solid = -1;
    if (one_number_ >= 0) {
        // A picture of one colour: the page draws it as one fill of its
        // place, at any scale, and fills its own copy of the pixels only
        // when they are asked for; none is converted here. The next picture
        // of more colours hands over only its changed part, the page's
        // copy holding the fill around it.
        std::uint32_t c = colour[std::size_t(one_number_)];
        solid = int((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
        changed = whole;
    } else {
        for (int y = changed.y; y < changed.y + changed.h; ++y) {
            std::size_t row = std::size_t(y) * width;
            for (std::size_t i = row + std::size_t(changed.x), end = i + std::size_t(changed.w); i < end; ++i)
                rgba_[i] = colour[frame.pixels[i] & 15];
        }
    }
    web_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()), frame.width, frame.height, 0, changed.x,
                changed.y, changed.w, changed.h, solid);
}

void PagePicture::stage_settled() {
    if (!read_stage()) return;
    // The text screen shows no picture: it is placed when one comes.
    if (text_)
        unplaced_ = true;
    else
        place();
}

bool PagePicture::save(bool raw) {
    if (text_ || !held_) return false;
    RgbPicture p = raw ? raw_picture(shown_) : capture_picture(shown_);
    if (p.rgb.empty()) return false;
    std::vector<std::uint8_t> rgba(std::size_t(p.width) * std::size_t(p.height) * 4);
    for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
        rgba[i * 4] = p.rgb[i * 3];
        rgba[i * 4 + 1] = p.rgb[i * 3 + 1];
        rgba[i * 4 + 2] = p.rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    web_save_picture(rgba.data(), p.width, p.height, raw);
    return true;
}

bool PagePicture::read_stage() {
    int size[2];
    web_stage_size(size);
    return view_.stage(size[0], size[1]);
}

void PagePicture::place() {
    const Rect& r = view_.picture();
    const Scaling& s = view_.scaling();
    web_place(view_.stage_width(), view_.stage_height(), r.x, r.y, r.w, r.h, s.direct, s.prescale_w, s.prescale_h);
    unplaced_ = false;
}

}  // namespace svc::web
