// The tone placement's rules.
#include "kit/tone_placement.h"

#include <cmath>

namespace svc {

// Turns tone times into sample spans: anchor() ties one sample to one time, and place() measures a
// new chain from there, a following tone from its chain's origin.
void TonePlacement::anchor(std::int64_t sample, double time) {
    anchor_sample_ = sample;
    anchor_time_ = time;
}

SampleSpan TonePlacement::place(const Tone& tone, std::int64_t floor) {
    double rate = double(rate_);
    if (!(chain_valid_ && std::abs(tone.start - chain_end_time_) < 1e-6)) {
        chain_origin_time_ = tone.start;
        chain_origin_sample_ = anchor_sample_ + std::int64_t((tone.start - anchor_time_) * rate);
        chain_valid_ = true;
    }
    // Rounding from the origin keeps rounding errors from adding up along a chain.
    std::int64_t start = chain_origin_sample_ + std::llround((tone.start - chain_origin_time_) * rate);
    if (start < floor) {
        // With start 900 and floor 1000 the origin moves by 100, and so does the end computed
        // below.
        chain_origin_sample_ += floor - start;
        start = floor;
    }
    chain_end_time_ = tone.end();
    std::int64_t end = chain_origin_sample_ + std::llround((tone.end() - chain_origin_time_) * rate);
    return {start, end};
}

}  // namespace svc
