// The speaker rendered on a timeline of its own, with no sound device: the
// tones, beeps and silences a backend is handed, each at the backend time
// it came, turned into samples at 48000 Hz by the speaker's synthesis and
// handed on as they are made. Sample n is time n / rate. The scripted runs
// write it into their WAV file on virtual time; the desktop records it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kit/backend.h"
#include "kit/speaker.h"

namespace svc {

// One voice, as the PC's speaker has: a tone queued while another sounds
// follows it, keeping its length (the services never queue one so; they
// start each tone where the one before ends). The full-buffer beep takes
// the voice for its tenth of a second at the moment it is given, cutting
// into the tone that sounds, which goes on after it in its own place; the
// tones keep the times they were given. A beep given while one sounds
// lengthens that one to its own end, as the sound card's speaker does, so
// a recording holds the beeps the card played.
//
// Each call costs in proportion to what it renders and to the log of what
// waits: a flood of beeps (a full keyboard buffer typed into) lengthens
// one beep, a piece for each lengthening at most, and a beep cuts only the
// tones under it.
class SpeakerRender {
public:
    static constexpr int rate = 48000;
    // Receives each stretch of samples as it is made, in order.
    using Sink = std::function<void(const float* samples, std::size_t count)>;

    // At the speaker's default level (default_volume).
    explicit SpeakerRender(Sink sink);

    // The calls of the backend, each with the backend time it came at.
    void sound(const Tone& tone, double now);
    void beep(double now);
    void silence(double now);
    // The part of `tone` from `from` on, at its own place: a recording that
    // starts while the tone sounds takes the rest of it (a tone given before
    // `from` and ending after it; nothing for one that has ended).
    void sound_rest(const Tone& tone, double from);

    // Makes the samples up to time `now`.
    void advance(double now);
    // The run's end at `now`: the speaker silenced there, however the run
    // ended, and only the ramp of what sounded made after it; queued tones
    // and beeps never sound.
    void finish(double now);

    // The next sample to be made.
    std::int64_t position() const { return speaker_.position(); }

    static std::int64_t sample(double t);

private:
    // A tone's part, or a beep or its lengthening; handed to the speaker
    // when its start is reached.
    struct Piece {
        std::int64_t start, end;
        int hz;
        bool beep = false;
    };
    // Samples the beeps hold, those that follow each other as one.
    struct Span {
        std::int64_t start, end;
    };
    // Renders up to sample `to`, handing each piece to the speaker when
    // its start is reached.
    void advance_to(std::int64_t to);
    void render(std::int64_t count);
    // Queues a piece, leaving out the parts a beep holds.
    void place(Piece piece);
    void insert(const Piece& piece);
    // Queues the beep `b`, cutting out of the tones what it holds.
    void queue_beep(const Piece& b);

    Sink sink_;
    Speaker speaker_;
    std::deque<Piece> pending_;   // not yet handed to the speaker, by start; no tone's part under a beep
    std::vector<Piece> handed_;   // handed over, perhaps still sounding
    std::deque<Span> beeps_;      // beeps that have not ended, by start
    std::int64_t voice_end_ = 0;  // where the last queued tone ends
    WaveCache waves_;
};

}  // namespace svc
