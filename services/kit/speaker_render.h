// The speaker rendered on a timeline of its own, with no sound device: the
// tones, beeps and silences a backend is handed, each at the backend time
// it came, turned into samples at 48000 Hz by the speaker's synthesis and
// handed on as they are made. Sample n is time n / rate. The scripted runs
// write it into their WAV file on virtual time; the desktop records it.
#pragma once

#include <cstddef>
#include <cstdint>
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
// tones keep the times they were given.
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

    // Makes the samples up to time `now`.
    void advance(double now);
    // Makes what is still to sound after `now`, queued tones and a ramp
    // that has not ended included; nothing sounds after it.
    void finish(double now);

    // The next sample to be made.
    std::int64_t position() const { return speaker_.position(); }

    static std::int64_t sample(double t);

private:
    struct Piece {
        std::int64_t start, end;
        int hz;
        bool beep = false;
    };
    // Renders up to sample `to`, handing each piece to the speaker when
    // its start is reached.
    void advance_to(std::int64_t to);
    void render(std::int64_t count);
    // Queues a piece, leaving out the parts a beep holds.
    void place(Piece piece);
    void insert(const Piece& piece);

    Sink sink_;
    Speaker speaker_;
    std::vector<Piece> pending_;  // not yet handed to the speaker, by start
    std::vector<Piece> handed_;   // handed over, perhaps still sounding
    std::vector<Piece> beeps_;    // beeps that have not ended
    std::int64_t voice_end_ = 0;  // where the last queued tone ends
    WaveCache waves_;
};

}  // namespace svc
