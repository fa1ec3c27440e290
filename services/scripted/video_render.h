// The video of a scripted run, made on its virtual time into the file
// SESTICA_VIDEO names: the kit's one rule for a run's video
// (kit/video_timeline.h) into a WebM or an animated PNG (files/video_file.h).
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"

namespace svc {

class VideoFile;
class VideoTimeline;

class VideoRender {
public:
    VideoRender();
    ~VideoRender();

    // Opens the video file `path`, its kind by its ending (.webm, .png);
    // false (with error()) when it cannot be written, it names no kind, or
    // this build writes no video. Called by the scripted backend at start.
    bool open(const std::string& path);

    // Whether every write so far succeeded; the backend ends the run at
    // once when one failed.
    bool good() const;

    // The backend's calls, each with the virtual time it came at.
    void show(const Frame& frame, double now);
    void sound(const Tone& tone, double now);
    void beep(double now);
    void silence(double now);

    // The run's end at `now`: the last picture shown up to there, the file
    // completed. False if any write failed; then cut() says whether the
    // file was kept cut short and kept_seconds() what it holds.
    bool finish(double now);
    bool cut() const;
    double kept_seconds() const;

    // The path given, and why the video could not be written (empty if it could).
    const std::string& path() const { return path_; }
    const std::string& error() const;

private:
    std::string path_, error_;
    std::unique_ptr<VideoFile> file_;
    std::unique_ptr<VideoTimeline> timeline_;
};

}  // namespace svc
