// The speaker's sound of a scripted run, rendered into a WAV file on the
// run's virtual time with the desktop's synthesis.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/speaker.h"
#include "files/wav_stream.h"

namespace svc {

// One voice, as the PC's speaker has: a tone queued while another sounds
// follows it, keeping its length (the services never queue one so; they
// start each tone where the one before ends). The full-buffer beep takes
// the voice for its tenth of a second at the moment it is given, cutting
// into the tone that sounds, which goes on after it in its own place; the
// tones keep the times the trace gives them. Sample n is time n / rate.
//
// Each call costs in proportion to what it renders and to the log of what
// waits: a flood of beeps (a full keyboard buffer typed into) keeps one
// piece for the beeps that follow each other, and a beep cuts only the
// tones under it.
class SoundRender {
public:
    static constexpr int rate = 48000;

    // `most` is the most samples the file takes (4 GiB; a test's smaller).
    explicit SoundRender(std::uint64_t most = wav_most_samples);

    // Starts the file; false when it cannot be written.
    bool open(const std::string& path);

    // Whether every write so far succeeded; the backend ends the run at
    // once when one failed.
    bool good() const { return out_.good(); }
    // After finish() failed: whether the file was kept cut short, and the
    // seconds of sound it holds.
    bool cut() const { return out_.cut(); }
    double kept_seconds() const { return double(out_.kept_samples()) / rate; }

    // Renders up to `now` when that is past what the file can hold, so that
    // a run whose sound outgrows it stops there (good() turns false); the
    // backend asks at each wait. Nothing otherwise: rendering waits for the
    // speaker's next call.
    void check_room(double now);

    // The calls of the backend, each with the virtual time it came at.
    void sound(const Tone& tone, double now);
    void beep(double now);
    void silence(double now);

    // Renders what is still to sound, then the file is complete. False if
    // any write failed.
    bool finish(double now);

    // The WAV file's path, and why writing it failed (empty if it did not).
    const std::string& path() const { return out_.path(); }
    const std::string& error() const { return out_.error(); }

private:
    // A tone's part, or beeps: `beeps` of them, each a tenth of a second,
    // one after the other from `start`; handed to the speaker one by one.
    struct Piece {
        std::int64_t start, end;
        int hz;
        bool beep = false;
        std::int64_t beeps = 1;
    };
    // Samples the beeps hold, those that follow each other as one.
    struct Span {
        std::int64_t start, end;
    };
    static std::int64_t sample(double t);
    // Renders up to sample `to`, handing each piece to the speaker when
    // its start is reached.
    void advance(std::int64_t to);
    void render(std::int64_t count);
    // Queues a piece, leaving out the parts a beep holds.
    void place(Piece piece);
    void insert(const Piece& piece);
    // Queues the beep `b`, cutting out of the tones what it holds.
    void queue_beep(const Piece& b);
    std::shared_ptr<const SquareTable> wave(int hz);

    Speaker speaker_;
    WavStream out_;
    std::uint64_t most_;
    std::deque<Piece> pending_;   // not yet handed to the speaker, by start; no tone's part under a beep
    std::vector<Piece> handed_;   // handed over, perhaps still sounding
    std::deque<Span> beeps_;      // beeps that have not ended, by start
    std::int64_t voice_end_ = 0;  // where the last queued tone ends
    std::map<int, std::shared_ptr<const SquareTable>> waves_;
};

}  // namespace svc
