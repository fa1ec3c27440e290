// The speaker's sound of a scripted run, rendered into a WAV file on the
// run's virtual time with the desktop's synthesis.
#pragma once

#include <cstdint>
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
class SoundRender {
public:
    static constexpr int rate = 48000;

    SoundRender();

    // Starts the file; false when it cannot be written.
    bool open(const std::string& path);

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
    struct Piece {
        std::int64_t start, end;
        int hz;
        bool beep = false;
    };
    static std::int64_t sample(double t);
    // Renders up to sample `to`, handing each piece to the speaker when
    // its start is reached.
    void advance(std::int64_t to);
    void render(std::int64_t count);
    // Queues a piece, leaving out the parts a beep holds.
    void place(Piece piece);
    void insert(const Piece& piece);

    Speaker speaker_;
    WavStream out_;
    std::vector<Piece> pending_;  // not yet handed to the speaker, by start
    std::vector<Piece> handed_;   // handed over, perhaps still sounding
    std::vector<Piece> beeps_;    // beeps that have not ended
    std::int64_t voice_end_ = 0;  // where the last queued tone ends
    WaveCache waves_;
};

}  // namespace svc
