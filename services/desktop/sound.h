// The speaker through the sound card, and Ctrl+F6's recording of it,
// written to its WAV file as it comes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/speaker.h"
#include "kit/tone_placement.h"
#include "files/wav_stream.h"

namespace svc::desktop {

class Sound {
public:
    // Opens the sound card; without one, says so in one line and stays
    // silent. `now` gives backend time; `volume` is 0..100.
    Sound(std::string name, std::function<double()> now, int volume);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void sound(const Tone& tone);
    void silence();
    void beep();

    // Starts a recording into the next capture/NAME_NNN.wav, or ends it.
    void toggle_recording();
    // Writes what the card took since the last call to the recording and
    // makes its header name it at least every second; once the card has
    // gone, tries it again every few seconds. Called often, from the waits.
    void keep_recording();
    // SDL says a sound device went away (SDL_AUDIODEVICEREMOVED): if it is
    // ours, the run says so once and goes on without sound, the recording
    // saved, until the card can be opened again.
    void device_removed(SDL_AudioDeviceID device);
    // Ends the recording (saved) and closes the card.
    void close();

private:
    static void audio_callback(void* self, Uint8* stream, int bytes);
    // Opens the card and starts it; false, with `why` SDL's words, when it
    // cannot be.
    bool open_device(std::string& why);
    // Says why the recording cannot be saved, or that it was cut short and
    // what of it is kept.
    void report_failure() const;
    void fill(float* out, int count);
    std::shared_ptr<const SquareTable> wave_for(int hz);
    void stop_recording();
    void drain();
    void retry_device();

    std::string name_;
    std::function<double()> now_;
    int volume_;
    bool lost_ = false;     // the card went away during the run
    double retry_at_ = 0;   // when to try it again

    // The audio callback owns the speaker and `pending_` while it runs; the
    // rest reaches them under the audio device's lock.
    SDL_AudioDeviceID audio_ = 0;
    std::unique_ptr<Speaker> speaker_;
    std::map<int, std::shared_ptr<const SquareTable>> waves_;
    std::mutex timing_;  // guards the placement's audio clock
    std::unique_ptr<TonePlacement> placement_;

    bool recording_ = false;
    bool overrun_ = false;  // the callback found no memory for the recording
    std::vector<float> pending_, writing_;
    WavStream wav_;
    double header_fixed_ = 0;
};

}  // namespace svc::desktop
