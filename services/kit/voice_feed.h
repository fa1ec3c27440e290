// The speaker for a sound device that is handed samples ahead of time and
// lets them be replaced, a page's audio worklet: one Speaker, so one voice,
// and after each change the samples that now stand from where it made a
// difference on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/speaker.h"
#include "kit/tone_placement.h"

namespace svc {

class VoiceFeed {
public:
    // Samples from `start` on, in place of everything handed over from
    // `start` on; past its end, silence until the next segment.
    struct Segment {
        std::int64_t start = 0;
        std::vector<float> samples;
    };

    VoiceFeed(int rate, float level) : voice_(rate, level) {}

    int rate() const { return voice_.rate(); }
    // The first sample a change may still reach: every one before it is final.
    std::int64_t position() const { return voice_.position(); }
    // Whether nothing sounds or waits to sound from position() on.
    bool idle() const { return voice_.idle(); }

    // Every sample before `floor` is final from now on; when `kept` is given,
    // they are appended to it, from position() to `floor`.
    void advance(std::int64_t floor, std::vector<float>* kept = nullptr);

    // A note or the keyboard's beep over `span` (at or after position()), by
    // the speaker's rules, and the samples that change with it.
    Segment play(SampleSpan span, std::shared_ptr<const SquareTable> wave);
    Segment beep(SampleSpan span, std::shared_ptr<const SquareTable> wave);
    // What sounds ends within a ramp, what waits is dropped.
    Segment silence();

private:
    // The samples from `from` to the end of everything scheduled.
    Segment tail(std::int64_t from) const;

    Speaker voice_;
    // Where the notes and the beeps given so far end.
    std::int64_t notes_end_ = 0, beeps_end_ = 0;
};

}  // namespace svc
