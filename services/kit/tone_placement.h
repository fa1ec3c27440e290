// Where the speaker's entries fall on a sound device's timeline of samples.
// No devices: the audio side says which sample is heard when, the services
// hand over tones in backend time, and this places them.
#pragma once

#include <cstdint>

#include "kit/backend.h"
#include "kit/speaker.h"

namespace svc {

struct SampleSpan {
    std::int64_t start = 0, end = 0;
    bool operator==(const SampleSpan&) const = default;
};

class TonePlacement {
public:
    explicit TonePlacement(int rate) : rate_(rate) {}

    // The audio clock: sample `sample` is heard from backend time `time` on.
    void anchor(std::int64_t sample, double time);

    // The samples `tone` sounds, none before `floor` (the next sample the
    // card still takes). A tone after a pause is placed by its start time
    // against the audio clock; one that follows the tone before without a
    // gap joins its chain, so that lengths add up to the sample. A tone too
    // late for its place sounds at once, whole, and the chain moves with it.
    SampleSpan place(const Tone& tone, std::int64_t floor);

    // The keyboard's beep: its length from `floor` on.
    SampleSpan beep(std::int64_t floor) const { return {floor, floor + beep_samples(rate_)}; }

    // The next tone starts a chain of its own (after the speaker was silenced).
    void break_chain() { chain_valid_ = false; }

private:
    int rate_;
    std::int64_t anchor_sample_ = 0;
    double anchor_time_ = 0;
    bool chain_valid_ = false;
    double chain_origin_time_ = 0, chain_end_time_ = 0;
    std::int64_t chain_origin_sample_ = 0;
};

}  // namespace svc
