// The PC speaker as a synthesiser: band-limited square waves, placed on a
// sample timeline, with short ramps at their edges; the beep's pitch and
// length. Knows nothing of the audio device: each sink (the desktop's sound
// card, a scripted run's WAV, the page's WebAudio) only moves its samples.
#pragma once

#include <cstdint>
#include <map>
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
    // The largest magnitude the wave reaches (the ripple beside its edges
    // takes it a little past 1).
    float peak() const { return peak_; }

private:
    int hz_;
    float peak_ = 0;
    std::vector<float> table_;
};

// The waves of one output rate, each pitch made once and shared by the
// tones that sound it.
class WaveCache {
public:
    explicit WaveCache(int rate) : rate_(rate) {}
    int rate() const { return rate_; }
    std::shared_ptr<const SquareTable> wave(int hz);

private:
    int rate_;
    std::map<int, std::shared_ptr<const SquareTable>> waves_;
};

// The keyboard's beep, the BIOS's short one: a tenth of a second near 900 Hz.
constexpr int beep_hz = 896;
constexpr std::int64_t beep_samples(int rate) { return rate / 10; }

// The speaker has one voice: at any sample it sounds one thing, a note of
// the tune or the keyboard's beep, never a sum, so its output never exceeds
// one tone's peak.
class Speaker {
public:
    // `rate` in samples per second; `level` the peak amplitude, 0..1.
    Speaker(int rate, float level);

    int rate() const { return rate_; }
    // The next sample render() will produce, counted from 0.
    std::int64_t position() const { return position_; }

    // A note from sample `start` for `length` samples. Notes starting
    // before position() start at position(), keeping their end. A note cuts
    // short the note before it where the two would overlap.
    void play(std::int64_t start, std::int64_t length, std::shared_ptr<const SquareTable> wave);

    // The keyboard's beep from sample `start` for `length` samples. While it
    // sounds it alone is heard; a note under it goes on unheard and keeps
    // its place, heard again when the beep ends. A beep that starts while
    // one sounds (or right at its end) lengthens that one, unbroken, to its
    // own end.
    void beep(std::int64_t start, std::int64_t length, std::shared_ptr<const SquareTable> wave);

    // Ends what sounds within one ramp and drops everything queued.
    void silence();

    // Whether nothing sounds or waits to sound.
    bool idle() const { return notes_.empty() && beeps_.empty(); }

    // Produces the next `count` samples.
    void render(float* out, int count);

    // Moves on to sample `position` without producing the samples before
    // it; what render() gives from there is what it would have given had
    // they been produced. A position behind position() changes nothing.
    void skip_to(std::int64_t position);

    // Samples of the ramp that starts and ends every tone (2 ms).
    int ramp() const { return ramp_; }

private:
    struct Scheduled {
        std::int64_t start, end;
        std::shared_ptr<const SquareTable> wave;
    };
    float envelope(const Scheduled& t, std::int64_t at) const;
    // The voice of `t` at sample `at`, level and envelope applied.
    float voice(const Scheduled& t, std::int64_t at) const;
    // Gives [start, end) to a new entry of `list`, cutting what it overlaps.
    void make_room(std::vector<Scheduled>& list, std::int64_t start) const;

    int rate_;
    float level_;
    int ramp_;
    std::int64_t position_ = 0;
    std::vector<Scheduled> notes_, beeps_;  // each in time order, none overlapping
};

// The peak level for a volume 0..100 (read_volume in settings.h).
float level_for_volume(int volume);

}  // namespace svc
