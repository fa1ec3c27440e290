// The desktop's videos: what the window shows and the speaker sounds, made
// into a video by the kit's one rule (kit/video_timeline.h) as the run
// goes. Ctrl+Shift+F6 starts a video into the next capture file
// (NAME_NNN.webm) and ends it; SESTICA_VIDEO records the whole session
// from time 0, as a scripted run's video is made. Each video is encoded on
// a thread of its own, handed in order the part of each frame that changed
// and the speaker's calls, so the program's thread only copies what
// changed. An encoder that falls behind has the frames that wait for it
// joined (fewer pictures, each at its time) rather than the program held
// up. A video is written as it is made: a run that is killed leaves what
// reached the file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "desktop/captures.h"

namespace svc::desktop {

class VideoCapture {
public:
    // `now` gives backend time; `session`, when not empty, names the file
    // of the whole session (SESTICA_VIDEO). Throws std::runtime_error when
    // that file cannot be written.
    VideoCapture(std::string name, std::function<double()> now, const std::string& session = "");
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // The backend's calls, at backend time.
    void show(const Frame& frame);
    void sound(const Tone& tone);
    void beep();
    void silence();

    // Ctrl+Shift+F6: starts a video into the next capture file, from the
    // frame `shown` (null when none is shown yet), or ends the one that
    // runs. Returns the title's note.
    std::string toggle(Captures& captures, const Frame* shown);
    bool recording() const { return bool(capture_); }

    // A video whose writing failed has ended, said on standard error: the
    // title's note for a capture, else empty. Called often.
    std::string look();

    // The end of the run: every video ends now, its file completed.
    void close();

    // Whether the session's video (SESTICA_VIDEO) failed: said at once,
    // what reached it kept; the run is then no success.
    bool session_failed() const { return session_failed_; }

private:
    class Take;  // one video's file and its encoder
    // Ends `take` at now; empty when its file is whole, else why not.
    std::string end(std::unique_ptr<Take>& take, const char* what);

    std::string name_;
    std::function<double()> now_;
    std::unique_ptr<Take> session_, capture_;
    // The tones given that have not ended yet, in order: a video started
    // now takes what is left of them.
    std::vector<Tone> sounding_;
    bool closed_ = false, session_failed_ = false;
};

}  // namespace svc::desktop
