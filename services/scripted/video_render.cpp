// A scripted run's video: its timeline fed by the backend's calls, into the
// writer the file's name asks for.
#include "scripted/video_render.h"

#include "files/video_file.h"
#include "kit/video_timeline.h"

namespace svc {

VideoRender::VideoRender() = default;
VideoRender::~VideoRender() = default;

bool VideoRender::open(const std::string& path) {
    path_ = path;
#ifdef SESTICA_HAVE_VIDEO
    file_ = open_video_file(path, "the video", error_);
    if (!file_) return false;
    timeline_ = std::make_unique<VideoTimeline>(*file_);
    return true;
#else
    error_ = "this build writes no video";
    return false;
#endif
}

bool VideoRender::good() const { return file_ && file_->good(); }

void VideoRender::show(const Frame& frame, double now) {
    if (timeline_) timeline_->show(frame, now);
}

void VideoRender::sound(const Tone& tone, double now) {
    if (timeline_) timeline_->sound(tone, now);
}

void VideoRender::beep(double now) {
    if (timeline_) timeline_->beep(now);
}

void VideoRender::silence(double now) {
    if (timeline_) timeline_->silence(now);
}

bool VideoRender::finish(double now) {
    if (!file_) return false;
    // A file that failed takes nothing more: what reached it is kept.
    if (file_->good()) timeline_->finish(now);
    return file_->close();
}

bool VideoRender::cut() const { return file_ && file_->cut(); }
double VideoRender::kept_seconds() const { return file_ ? file_->kept_seconds() : 0; }
const std::string& VideoRender::error() const { return file_ && !file_->error().empty() ? file_->error() : error_; }

}  // namespace svc
