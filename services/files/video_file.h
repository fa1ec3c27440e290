// A run's video written as it is made: the kit's timeline
// (kit/video_timeline.h) into a WebM (VP9 and Opus, through FFmpeg's
// libraries) or an animated PNG, in a file opened by safe_file with the
// rules of every output, the same bytes for the same pictures and samples.
#pragma once

#include <memory>
#include <string>

#include "files/safe_file.h"
#include "kit/video_timeline.h"

namespace svc {

// The kinds of video a name asks for, by its ending (any case): ".webm",
// or ".png" and ".apng" for an animated PNG; a name with no ending in its
// last part (/dev/full, /dev/stdout) is a WebM; none for any other ending.
enum class VideoKind { none, webm, apng };
VideoKind video_kind(const std::string& path);

// What a name of no kind is told (the scripted backend's refusal).
inline constexpr const char* video_kinds_said =
    "a video's name ends in .webm (VP9 and Opus) or .png (an animated PNG), or has no ending";

// A video file being written. Once a write fails (no room, the file size
// limit) nothing more is written, and close() keeps what whole pictures
// reached the file.
class VideoFile : public VideoSink {
public:
    // Whether every write so far succeeded; the scripted backend ends the
    // run at once when one failed.
    virtual bool good() const = 0;
    // Closes the file, after end(). False when any write failed: the file
    // is then kept cut short at its last whole part when it holds one
    // (cut(), kept_seconds()), or left as far as it went.
    virtual bool close() = 0;
    virtual bool cut() const = 0;
    virtual double kept_seconds() const = 0;
    // The file's path, and why writing it failed (empty if nothing did).
    virtual const std::string& path() const = 0;
    virtual const std::string& error() const = 0;
};

// A WebM of VP9 (lossless, RGB 4:4:4) and Opus into `file`, its header
// written; good() says whether that worked. For the scripted backend.
std::unique_ptr<VideoFile> make_webm_file(OutputFile file);

// Whether WebM files can be written here: FFmpeg's libraries are opened
// when first asked for, and `why` says why they cannot be. The scripted
// backend asks before it makes the file.
bool webm_files_written(std::string& why);

// An animated PNG into `file` (which must take writes in place: a regular
// file or a device, not a pipe), its header written. For the scripted
// backend.
std::unique_ptr<VideoFile> make_apng_file(OutputFile file);

// The video file `path` names, its kind by its ending, opened as every
// output is (open_trace, with `role`), its header written: null, with
// `why`, when the name asks for no kind, WebM files cannot be written here,
// or the file cannot be opened. The scripted runs' SESTICA_VIDEO and the
// desktop's.
std::unique_ptr<VideoFile> open_video_file(const std::string& path, const std::string& role, std::string& why);

// The delay of an animated PNG's frame shown from `start` to `end` seconds:
// in 60ths of a second when both are on that grid (a display's frame
// slots), else in milliseconds of the two rounded; `fits` false when the
// span is too long for 16 bits. For the writer and its tests.
struct ApngDelay {
    unsigned num = 0, den = 60;
    bool fits = true;
};
ApngDelay apng_delay(double start, double end);

}  // namespace svc
