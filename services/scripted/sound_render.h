// The speaker's sound of a scripted run, rendered into a WAV file on the
// run's virtual time with the desktop's synthesis (kit/speaker_render.h).
#pragma once

#include <cstdint>
#include <string>

#include "kit/backend.h"
#include "kit/speaker_render.h"
#include "files/wav_stream.h"

namespace svc {

class SoundRender {
public:
    static constexpr int rate = SpeakerRender::rate;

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
    void sound(const Tone& tone, double now) { render_.sound(tone, now); }
    void beep(double now) { render_.beep(now); }
    void silence(double now) { render_.silence(now); }

    // Renders what is still to sound, then the file is complete. False if
    // any write failed.
    bool finish(double now);

    // The WAV file's path, and why writing it failed (empty if it did not).
    const std::string& path() const { return out_.path(); }
    const std::string& error() const { return out_.error(); }

private:
    WavStream out_;
    std::uint64_t most_;
    SpeakerRender render_;
};

}  // namespace svc
