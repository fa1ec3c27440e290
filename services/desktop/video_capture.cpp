// The desktop's videos, each encoded on a thread of its own.
#include "desktop/video_capture.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "kit/quoting.h"
#include "kit/video_timeline.h"
#ifdef SESTICA_HAVE_VIDEO
#include "files/video_file.h"
#endif

namespace svc::desktop {

namespace {

// How many frames may wait for an encoder before the newest are joined:
// half a second of a program that draws every slot.
constexpr std::size_t frames_waiting = 30;

// How long what is handed waits before the encoder takes it: a tone comes a
// moment after the frame of its slot has been shown (the sound card's lock,
// the call itself), and takes its place before that frame in the queue, so
// the speaker is never rendered past a tone's start before it is given.
constexpr double held_back = 0.1;

// What an encoder is handed, in order: a frame's changed part, or a call
// of the speaker, each at the video's own time.
struct Item {
    enum class Kind { frame, sound, sound_rest, beep, silence, end } kind = Kind::frame;
    double time = 0;
    Tone tone;
    int width = 0, height = 0;
    bool text_mode = false;
    std::array<Rgb, 16> colours{};
    Rect changed;
    std::vector<std::uint8_t> pixels;  // `changed` of the frame, row by row
};

#ifdef SESTICA_HAVE_VIDEO
// Copies `area` of `frame` into `item`.
void copy_area(const Frame& frame, const Rect& area, Item& item) {
    item.changed = area;
    item.pixels.resize(std::size_t(std::max(area.w, 0)) * std::size_t(std::max(area.h, 0)));
    for (int y = 0; y < area.h; ++y)
        std::memcpy(item.pixels.data() + std::size_t(y) * std::size_t(area.w),
                    frame.pixels.data() + std::size_t(area.y + y) * std::size_t(frame.width) + std::size_t(area.x),
                    std::size_t(area.w));
}
#endif

}  // namespace

#ifdef SESTICA_HAVE_VIDEO

// One video: its file, its timeline, the items waiting, and the thread
// that hands them on. The timeline and the file are the thread's alone
// until it has ended.
class VideoCapture::Take {
public:
    // A video of backend time from `origin` on, which is its time 0.
    Take(std::unique_ptr<VideoFile> file, double origin)
        : file_(std::move(file)), timeline_(*file_), origin_(origin), thread_([this] { run(); }) {}

    ~Take() {
        if (thread_.joinable()) finish(origin_);
    }

    void show(const Frame& frame, double now) {
        if (frame.width <= 0 || frame.height <= 0 ||
            frame.pixels.size() < std::size_t(frame.width) * std::size_t(frame.height))
            return;
        std::lock_guard lock(mutex_);
        // Behind: the newest waiting frame takes this one's place, its
        // changed part grown by this one's.
        if (frames_ >= frames_waiting && !queue_.empty() && queue_.back().kind == Item::Kind::frame &&
            queue_.back().width == frame.width && queue_.back().height == frame.height &&
            queue_.back().text_mode == frame.text_mode) {
            Item& last = queue_.back();
            last.time = now - origin_;
            last.colours = frame.colours;
            copy_area(frame, united(last.changed, frame.changed), last);
            ++joined_;
            return;
        }
        Item item;
        item.time = now - origin_;
        item.width = frame.width;
        item.height = frame.height;
        item.text_mode = frame.text_mode;
        item.colours = frame.colours;
        copy_area(frame, frame.changed, item);
        queue_.push_back(std::move(item));
        ++frames_;
        ready_.notify_one();
    }

    void speaker(Item::Kind kind, double now, const Tone& tone = {}) {
        Item item;
        item.kind = kind;
        item.time = now - origin_;
        item.tone = {tone.start - origin_, tone.hz, tone.units};
        std::lock_guard lock(mutex_);
        // In time order: a tone a moment old goes before what came after its start.
        auto at = queue_.end();
        if (kind == Item::Kind::sound || kind == Item::Kind::sound_rest)
            while (at != queue_.begin() && std::prev(at)->time > item.time) --at;
        if (kind == Item::Kind::end) ended_ = true;
        queue_.insert(at, std::move(item));
        ready_.notify_one();
    }

    // Ends the video at `now` and waits until the encoder has written all
    // that waited; then closes the file. False when a write failed.
    bool finish(double now) {
        speaker(Item::Kind::end, now);
        thread_.join();
        return file_->close();
    }

    bool failed() const { return failed_; }
    long joined() const {
        std::lock_guard lock(mutex_);
        return joined_;
    }
    const VideoFile& file() const { return *file_; }

private:
    void run() {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] {
                    return !queue_.empty() && (ended_ || queue_.back().time - queue_.front().time >= held_back);
                });
                item = std::move(queue_.front());
                queue_.pop_front();
                if (item.kind == Item::Kind::frame) --frames_;
            }
            if (item.kind == Item::Kind::end) {
                if (!failed_) timeline_.finish(std::max(item.time, last_));
                return;
            }
            // A file that failed takes nothing more: what reached it is kept.
            if (failed_) continue;
            hand(item);
            if (!file_->good()) failed_ = true;
        }
    }

    void hand(Item& item) {
        // Times only grow: a tone given a moment late keeps the time it came.
        double t = std::max(item.time, last_);
        last_ = t;
        switch (item.kind) {
        case Item::Kind::frame: {
            std::size_t size = std::size_t(item.width) * std::size_t(item.height);
            if (item.width != width_ || item.height != height_) {
                width_ = item.width;
                height_ = item.height;
                frame_.assign(size, 0);
            }
            for (int y = 0; y < item.changed.h; ++y)
                std::memcpy(frame_.data() + std::size_t(item.changed.y + y) * std::size_t(width_) +
                                std::size_t(item.changed.x),
                            item.pixels.data() + std::size_t(y) * std::size_t(item.changed.w),
                            std::size_t(item.changed.w));
            Frame frame;
            frame.width = width_;
            frame.height = height_;
            frame.text_mode = item.text_mode;
            frame.pixels = frame_;
            frame.colours = item.colours;
            frame.changed = item.changed;
            timeline_.show(frame, t);
            break;
        }
        case Item::Kind::sound: timeline_.sound(item.tone, t); break;
        case Item::Kind::sound_rest: timeline_.sound_rest(item.tone, t); break;
        case Item::Kind::beep: timeline_.beep(t); break;
        case Item::Kind::silence: timeline_.silence(t); break;
        case Item::Kind::end: break;
        }
    }

    std::unique_ptr<VideoFile> file_;
    VideoTimeline timeline_;
    double origin_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> queue_;
    std::size_t frames_ = 0;  // frames among the waiting items
    bool ended_ = false;      // the end is among them
    long joined_ = 0;         // frames joined into the one after them
    std::atomic<bool> failed_{false};
    // The encoder's own: the frame as far as it has been handed.
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> frame_;
    double last_ = 0;  // the time of the last item handed
    std::thread thread_;  // last: it starts once the rest is made
};

#else

// A build without video: no take is ever made.
class VideoCapture::Take {
public:
    void show(const Frame&, double) {}
    void speaker(Item::Kind, double, const Tone& = {}) {}
    bool finish(double) { return false; }
    bool failed() const { return false; }
    long joined() const { return 0; }
};

#endif

VideoCapture::VideoCapture(std::string name, std::function<double()> now, const std::string& session)
    : name_(std::move(name)), now_(std::move(now)) {
    if (session.empty()) return;
#ifdef SESTICA_HAVE_VIDEO
    std::string why;
    std::unique_ptr<VideoFile> file = open_video_file(session, "the video", why);
    if (!file) throw std::runtime_error("cannot write the video " + trace_quoted(session) + ": " + why);
    session_ = std::make_unique<Take>(std::move(file), 0.0);
#else
    throw std::runtime_error("cannot write the video " + trace_quoted(session) + ": this build writes no video");
#endif
}

VideoCapture::~VideoCapture() { close(); }

void VideoCapture::show(const Frame& frame) {
    if (!session_ && !capture_) return;
    double t = now_();
    for (auto* take : {&session_, &capture_})
        if (*take) (*take)->show(frame, t);
}

void VideoCapture::sound(const Tone& tone) {
    // As the recorder takes it: a tone a moment old keeps its place.
    double t = std::min(now_(), tone.start);
    std::erase_if(sounding_, [t](const Tone& s) { return s.end() <= t; });
    sounding_.push_back(tone);
    for (auto* take : {&session_, &capture_})
        if (*take) (*take)->speaker(Item::Kind::sound, t, tone);
}

void VideoCapture::beep() {
    double t = now_();
    for (auto* take : {&session_, &capture_})
        if (*take) (*take)->speaker(Item::Kind::beep, t);
}

void VideoCapture::silence() {
    double t = now_();
    sounding_.clear();
    for (auto* take : {&session_, &capture_})
        if (*take) (*take)->speaker(Item::Kind::silence, t);
}

std::string VideoCapture::toggle(Captures& captures, const Frame* shown) {
    if (capture_) {
#ifdef SESTICA_HAVE_VIDEO
        std::string path = capture_->file().path();
        std::string said = end(capture_, "video");
        if (!said.empty()) return said;
        std::fprintf(stderr, "%s: video saved to %s\n", name_.c_str(), trace_quoted(path).c_str());
        return "video saved to " + captures.shown(path);
#endif
    }
#ifdef SESTICA_HAVE_VIDEO
    std::string why;
    if (!webm_files_written(why)) {
        std::fprintf(stderr, "%s: cannot record video: %s\n", name_.c_str(), why.c_str());
        return "cannot record video: " + why;
    }
    std::string note;
    OutputFile out = captures.new_file("webm", "video", note);
    if (!out.good()) return note;
    std::unique_ptr<VideoFile> file = make_webm_file(std::move(out));
    if (!file->good()) {
        std::fprintf(stderr, "%s: cannot save the video to %s: %s\n", name_.c_str(),
                     trace_quoted(file->path()).c_str(), file->error().c_str());
        return "cannot save the video: " + file->error();
    }
    double t = now_();
    capture_ = std::make_unique<Take>(std::move(file), t);
    // The video starts with the picture shown and what still sounds.
    if (shown) {
        Frame whole = *shown;
        whole.changed = {0, 0, shown->width, shown->height};
        capture_->show(whole, t);
    }
    std::erase_if(sounding_, [t](const Tone& s) { return s.end() <= t; });
    for (const Tone& tone : sounding_)
        capture_->speaker(tone.start < t ? Item::Kind::sound_rest : Item::Kind::sound, t, tone);
    std::fprintf(stderr, "%s: recording video to %s\n", name_.c_str(), trace_quoted(capture_->file().path()).c_str());
    return "recording video to " + captures.shown(capture_->file().path());
#else
    (void)captures;
    (void)shown;
    std::fprintf(stderr, "%s: cannot record video: this build writes no video\n", name_.c_str());
    return "cannot record video: this build writes no video";
#endif
}

std::string VideoCapture::look() {
    if (session_ && session_->failed()) {
        session_failed_ = true;
        end(session_, "session");
    }
    if (capture_ && capture_->failed()) return end(capture_, "video");
    return {};
}

std::string VideoCapture::end(std::unique_ptr<Take>& take, const char* what) {
#ifdef SESTICA_HAVE_VIDEO
    bool whole = take->finish(now_());
    const VideoFile& file = take->file();
    std::string path = trace_quoted(file.path()), said;
    if (!whole) {
        char seconds[64];
        if (std::strcmp(what, "session") == 0) {
            session_failed_ = true;
            std::string kept;
            if (file.cut()) {
                std::snprintf(seconds, sizeof seconds, "; its first %.3f s are kept", file.kept_seconds());
                kept = seconds;
            }
            std::fprintf(stderr, "%s: cannot write the video %s: %s%s\n", name_.c_str(), path.c_str(),
                         file.error().c_str(), kept.c_str());
            said = "cannot write the video: " + file.error();
        } else if (file.cut()) {
            std::snprintf(seconds, sizeof seconds, "%.1f", file.kept_seconds());
            std::fprintf(stderr, "%s: the video %s is cut short: %s; its first %s s are kept\n", name_.c_str(),
                         path.c_str(), file.error().c_str(), seconds);
            said = "the video is cut short: " + file.error() + "; its first " + seconds + " s are kept";
        } else {
            std::fprintf(stderr, "%s: cannot save the video to %s: %s\n", name_.c_str(), path.c_str(),
                         file.error().c_str());
            said = "cannot save the video: " + file.error();
        }
    } else if (long joined = take->joined()) {
        std::fprintf(stderr, "%s: the video %s fell behind: %ld frames were joined into the next\n", name_.c_str(),
                     path.c_str(), joined);
    }
    take.reset();
    return said;
#else
    (void)what;
    take.reset();
    return {};
#endif
}

void VideoCapture::close() {
    if (closed_) return;
    closed_ = true;
    look();
#ifdef SESTICA_HAVE_VIDEO
    if (capture_) {
        std::string path = trace_quoted(capture_->file().path());
        if (end(capture_, "video").empty())
            std::fprintf(stderr, "%s: video saved to %s\n", name_.c_str(), path.c_str());
    }
#endif
    if (session_) end(session_, "session");
}

}  // namespace svc::desktop
