// The one voice for a device that takes samples ahead: final samples as the
// floor moves, replacement tails after each change.
#include "kit/voice_feed.h"

#include <algorithm>

namespace svc {

void VoiceFeed::advance(std::int64_t floor, std::vector<float>* kept) {
    std::int64_t from = voice_.position();
    if (floor <= from) return;
    if (!kept) {
        voice_.skip_to(floor);
        return;
    }
    std::size_t at = kept->size();
    kept->resize(at + std::size_t(floor - from));
    // In blocks, as a card's callback takes them: render() counts in ints.
    constexpr std::int64_t block = 1 << 16;
    for (std::int64_t done = 0; done < floor - from; done += block)
        voice_.render(kept->data() + at + done, int(std::min(block, floor - from - done)));
}

VoiceFeed::Segment VoiceFeed::play(SampleSpan span, std::shared_ptr<const SquareTable> wave) {
    // A note after every other keeps what comes before it as it was; one
    // that cuts into a note changes that note's end, and its ramp.
    std::int64_t from = span.start >= notes_end_ ? span.start : voice_.position();
    voice_.play(span.start, span.end - span.start, std::move(wave));
    notes_end_ = std::max(notes_end_, span.end);
    return tail(std::max(from, voice_.position()));
}

VoiceFeed::Segment VoiceFeed::beep(SampleSpan span, std::shared_ptr<const SquareTable> wave) {
    // A beep that meets the last one lengthens it, losing that one's ramp
    // down; one after every beep changes nothing before its start.
    std::int64_t from = span.start > beeps_end_ ? span.start : voice_.position();
    voice_.beep(span.start, span.end - span.start, std::move(wave));
    beeps_end_ = std::max(beeps_end_, span.end);
    return tail(std::max(from, voice_.position()));
}

VoiceFeed::Segment VoiceFeed::silence() {
    voice_.silence();
    std::int64_t cut = voice_.position() + voice_.ramp();
    notes_end_ = std::min(notes_end_, cut);
    beeps_end_ = std::min(beeps_end_, cut);
    return tail(voice_.position());
}

VoiceFeed::Segment VoiceFeed::tail(std::int64_t from) const {
    Segment s{from, {}};
    std::int64_t end = std::max(notes_end_, beeps_end_);
    if (end <= from || voice_.idle()) return s;
    Speaker rest = voice_;
    rest.skip_to(from);
    s.samples.resize(std::size_t(end - from));
    constexpr std::int64_t block = 1 << 16;
    for (std::int64_t done = 0; done < end - from; done += block)
        rest.render(s.samples.data() + done, int(std::min(block, end - from - done)));
    return s;
}

}  // namespace svc
