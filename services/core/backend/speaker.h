// The PC speaker as a synthesiser: band-limited square waves, placed on a
// sample timeline, with short ramps at their edges. Knows nothing of the
// audio device; the desktop backend feeds it from its audio callback.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace svc {

// One period of a band-limited square wave of a given pitch: the sum of its
// odd harmonics below the Nyquist frequency of the output rate.
class SquareTable {
public:
    static constexpr int size = 4096;
    SquareTable(int hz, int rate);
    int hz() const { return hz_; }
    // The wave at `phase` in [0, 1), linearly interpolated.
    float at(double phase) const;

private:
    int hz_;
    std::vector<float> table_;
};

class Speaker {
public:
    // `rate` in samples per second; `level` the peak amplitude, 0..1.
    Speaker(int rate, float level);

    int rate() const { return rate_; }
    // The next sample render() will produce, counted from 0.
    std::int64_t position() const { return position_; }

    // A tone from sample `start` for `length` samples. Tones starting
    // before position() start at position(), keeping their end.
    void play(std::int64_t start, std::int64_t length, std::shared_ptr<const SquareTable> wave);

    // Ends what sounds within one ramp and drops everything queued.
    void silence();

    // Whether nothing sounds or waits to sound.
    bool idle() const { return tones_.empty(); }

    // Produces the next `count` samples, adding up the tones that sound.
    void render(float* out, int count);

    // Samples of the ramp that starts and ends every tone (2 ms).
    int ramp() const { return ramp_; }

private:
    struct Scheduled {
        std::int64_t start, end;
        std::shared_ptr<const SquareTable> wave;
    };
    float envelope(const Scheduled& t, std::int64_t at) const;

    int rate_;
    float level_;
    int ramp_;
    std::int64_t position_ = 0;
    std::vector<Scheduled> tones_;
};

// The peak level for SESTICA_VOLUME (0..100, unset or unreadable: 25).
float level_for_volume(const char* setting);

}  // namespace svc
