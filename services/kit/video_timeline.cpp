// The video's timeline: frames scaled as captures, only the part that
// changed drawn and compared, and the speaker rendered up to each picture.
#include "kit/video_timeline.h"

#include <algorithm>
#include <cstring>

#include "kit/capture.h"
#include "kit/colour.h"

namespace svc {

namespace {

constexpr std::size_t picture_pixels = std::size_t(capture_width) * std::size_t(capture_height);
constexpr Rect whole_picture{0, 0, capture_width, capture_height};

// The part of `area` where `a` and `b` (capture_width a row) differ.
Rect differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const Rect& area) {
    // The bounds start inside out, so the first row that differs sets them; a top still at -1
    // after the loop means no row did.
    int top = -1, bottom = -1, left = area.x + area.w, right = area.x - 1;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const std::uint32_t* p = a.data() + std::size_t(y) * capture_width;
        const std::uint32_t* q = b.data() + std::size_t(y) * capture_width;
        int l = area.x, r = area.x + area.w - 1;
        // This skip also bounds the two scans below: they never check the edge of the area and
        // stop only because the row is known to hold a differing pixel.
        if (std::memcmp(p + l, q + l, std::size_t(area.w) * sizeof *p) == 0) continue;
        while (p[l] == q[l]) ++l;
        while (p[r] == q[r]) --r;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0) return {};
    // The bounds are inclusive, hence the + 1: differences in columns 10 to 14 give a width of 5.
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

VideoTimeline::VideoTimeline(VideoSink& sink)
    : sink_(sink),
      speaker_([this](const float* samples, std::size_t count) { sink_.samples(samples, count); }),
      drawn_(picture_pixels, 0),
      handed_(picture_pixels, 0) {}

void VideoTimeline::show(const Frame& frame, double now) {
    if (finished_) return;
    // Runs before the frame is checked, so the sound moves on even when the frame is turned away,
    // and the samples up to now precede its picture.
    speaker_.advance(now);
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < std::size_t(frame.width) * std::size_t(frame.height))
        return;
    bool reshaped = !laid_out_ || frame.width != frame_w_ || frame.height != frame_h_ || frame.text_mode != text_;
    if (reshaped) {
        scaler_.layout(frame.width, frame.height, capture_width, capture_height);
        frame_w_ = frame.width;
        frame_h_ = frame.height;
        text_ = frame.text_mode;
        laid_out_ = true;
    }
    // New colours can change any pixel: the frame is drawn whole.
    bool whole = reshaped || frame.colours != colours_;
    colours_ = frame.colours;
    Rect area = whole ? Rect{0, 0, frame.width, frame.height} : frame.changed;
    Rect drawn = scaler_.draw(frame.pixels.data(), colour_table(frame.colours, pack_xrgb), area, drawn_.data(),
                              capture_width);
    // A first frame at 0.5 s is handed second, after a blank picture at 0, and is then compared
    // with that blank; a first frame at 0 is handed whole.
    if (!started_ && now > 0) hand(whole_picture, 0);  // the blank screen until the first frame
    // Outside the part just drawn both buffers already agree, since they start as zeros and the
    // loop below evens them out after each difference.
    Rect changed = started_ ? differing(drawn_, handed_, drawn) : whole_picture;
    if (changed.empty()) return;
    // Must come before hand(), which gives the sink the pixels of handed_.
    for (int y = changed.y; y < changed.y + changed.h; ++y) {
        std::size_t at = std::size_t(y) * capture_width + std::size_t(changed.x);
        std::memcpy(handed_.data() + at, drawn_.data() + at, std::size_t(changed.w) * sizeof(std::uint32_t));
    }
    hand(changed, now);
}

void VideoTimeline::finish(double now) {
    if (finished_) return;
    speaker_.finish(now);
    // A run that showed no frame still gets its one picture, the blank one.
    if (!started_) hand(whole_picture, 0);
    finished_ = true;
    sink_.end(now);
}

void VideoTimeline::hand(const Rect& changed, double start) {
    sink_.picture({capture_width, capture_height, handed_.data(), changed, start});
    started_ = true;
    ++pictures_;
}

}  // namespace svc
