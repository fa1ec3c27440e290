// The video of a run, one rule for every backend: each frame shown becomes
// its capture picture (capture.h: the fixed 4:3 size, the window's sharp
// scaling), shown from the moment the frame was shown until the next one,
// and the speaker's samples of the same span (speaker_render.h) go with it.
// A frame whose picture is the one before costs nothing but its time. No
// devices: a writer (files/video_file.h) takes the pictures and samples as
// they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/backend.h"
#include "kit/scaler.h"
#include "kit/speaker_render.h"

namespace svc {

// One picture of a video: capture_width x capture_height pixels as
// 0x00RRGGBB, row by row; the part that differs from the picture handed
// before it (the whole picture for the first); the run's time from which
// it shows.
struct VideoPicture {
    int width = 0, height = 0;
    const std::uint32_t* pixels = nullptr;
    Rect changed;
    double start = 0;
};

// What takes a video as it is made: a writer.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    // The next picture: starts only grow, the first is at time 0, and a
    // picture shows until the next one's start or the end. The pixels are
    // valid during the call. Called by VideoTimeline.
    virtual void picture(const VideoPicture& picture) = 0;
    // The speaker's next samples at SpeakerRender::rate, from time 0 on:
    // those up to a picture's start come before it. Called by VideoTimeline.
    virtual void samples(const float* samples, std::size_t count) = 0;
    // The video ends at `time`, with no picture or sample after this call.
    // Called by VideoTimeline::finish.
    virtual void end(double time) = 0;
};

class VideoTimeline {
public:
    // Hands what it makes to `sink`, which outlives it.
    explicit VideoTimeline(VideoSink& sink);

    // The backend's calls, each with the run's time it came at (the
    // scripted backend's virtual time).
    void show(const Frame& frame, double now);
    void sound(const Tone& tone, double now) { speaker_.sound(tone, now); }
    void beep(double now) { speaker_.beep(now); }
    void silence(double now) { speaker_.silence(now); }
    // What sounds of `tone` from `from` on (SpeakerRender::sound_rest): a
    // video started while it sounds.
    void sound_rest(const Tone& tone, double from) { speaker_.sound_rest(tone, from); }

    // The run's end at `now`: the speaker silenced there (its ramp made),
    // the last picture shown up to there, and the sink told. Nothing is
    // handed after it.
    void finish(double now);

    // The pictures handed so far; frames whose picture did not change are
    // not among them.
    long pictures() const { return pictures_; }

private:
    // Hands the picture held in handed_, with `changed`, from `start`.
    void hand(const Rect& changed, double start);

    VideoSink& sink_;
    SpeakerRender speaker_;
    Scaler scaler_;
    int frame_w_ = 0, frame_h_ = 0;
    bool text_ = false, laid_out_ = false;
    std::array<Rgb, 16> colours_{};
    std::vector<std::uint32_t> drawn_;   // the last frame shown, scaled
    std::vector<std::uint32_t> handed_;  // the picture last handed (at first the blank text screen)
    bool started_ = false, finished_ = false;
    long pictures_ = 0;
};

}  // namespace svc
