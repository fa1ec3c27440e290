// The kinds of video file, and the animated PNG's frame delays.
#include "files/video_file.h"

#include <cmath>
#include <cstdint>

namespace svc {

VideoKind video_kind(const std::string& path) {
    auto ends_in = [&](const std::string& ending) {
        // A name that is nothing but the ending does not match: ".webm" alone falls through to the
        // dot test below and gets none, while "a/.webm" is a WebM.
        if (path.size() <= ending.size()) return false;
        for (std::size_t i = 0; i < ending.size(); ++i) {
            char c = path[path.size() - ending.size() + i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != ending[i]) return false;
        }
        return true;
    };
    if (ends_in(".webm")) return VideoKind::webm;
    if (ends_in(".png") || ends_in(".apng")) return VideoKind::apng;
    // A name with no ending at all (a device, a pipe's name) takes the WebM.
    std::size_t slash = path.rfind('/');
    // Only the last part is searched, so a dot in a directory's name does not count: "/run.d/pipe"
    // is a WebM.
    std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return last.find('.') == std::string::npos ? VideoKind::webm : VideoKind::none;
}

std::unique_ptr<VideoFile> open_video_file(const std::string& path, const std::string& role, std::string& why) {
    VideoKind kind = video_kind(path);
    if (kind == VideoKind::none) {
        why = video_kinds_said;
        return nullptr;
    }
    // Asked before open_trace, so a refusal here leaves `path` untouched.
    if (kind == VideoKind::webm && !webm_files_written(why)) return nullptr;
    OutputFile file = open_trace(path, role);
    if (!file.good()) {
        why = file.error();
        return nullptr;
    }
    std::unique_ptr<VideoFile> video = kind == VideoKind::webm ? make_webm_file(std::move(file)) : make_apng_file(std::move(file));
    if (!video->good()) {
        why = video->error();
        return nullptr;
    }
    return video;
}

namespace {

// Whether `t` seconds is a whole number of 60ths, and which.
bool on_slot_grid(double t, std::int64_t& slots) {
    slots = std::llround(t * 60);
    // The tolerance is in slots, not seconds: 0.016667 s gives 1.00002, too far from 1 to count.
    return std::fabs(t * 60 - double(slots)) < 1e-6;
}

}  // namespace

ApngDelay apng_delay(double start, double end) {
    std::int64_t a, b;
    if (on_slot_grid(start, a) && on_slot_grid(end, b)) {
        std::int64_t n = b - a;
        // 65535 slots are 1092.25 s; a longer or backward span does not fall back to milliseconds,
        // which would overflow sooner.
        if (n >= 0 && n <= 0xFFFF) return {unsigned(n), 60};
        return {0, 60, false};
    }
    // Each end is rounded before subtracting, so adjoining frames' delays add up without drift: 0
    // to 0.0104 to 0.0208 s gives 10 and 11, where rounding each span would lose one.
    std::int64_t n = std::llround(end * 1000) - std::llround(start * 1000);
    if (n >= 0 && n <= 0xFFFF) return {unsigned(n), 1000};
    return {0, 1000, false};
}

}  // namespace svc
