// The speaker's sound of a scripted run, rendered into a WAV file on the
// run's virtual time with the desktop's synthesis (kit/speaker_render.h).
#pragma once

#include <string>

#include "kit/backend.h"
#include "kit/speaker_render.h"
#include "files/wav_stream.h"

namespace svc {

class SoundRender {
public:
    static constexpr int rate = SpeakerRender::rate;

    SoundRender();

    // Starts the file; false when it cannot be written.
    bool open(const std::string& path);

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
    SpeakerRender render_;
};

}  // namespace svc
