// The speaker through the sound card, and Ctrl+F6's recording of it,
// written to its WAV file as it comes.
#pragma once

#include <SDL.h>

#include <condition_variable>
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
    // makes its header name it at least every second. Called often.
    void keep_recording();
    // Ends the recording (saved) and closes the card.
    void close();

private:
    static void audio_callback(void* self, Uint8* stream, int bytes);
    // The device's lock, taken for the speaker and the recording. While
    // nothing sounds the audio callback sleeps inside SDL's own lock, so
    // that SDL's audio thread stops waking (pausing the device does not
    // stop it in SDL2: a paused device is fed silence at the same pace);
    // lock() then leaves it asleep and holds it there instead, and
    // unlock() wakes it when there is something to play. Never call
    // SDL_LockAudioDevice, SDL_PauseAudioDevice or SDL_CloseAudioDevice
    // without wake_for_good() or lock() first.
    void lock();
    void unlock();
    // Whether the callback may sleep: nothing sounds, nothing is recorded.
    bool may_sleep() const;
    // Wakes the callback and keeps it awake (before the device closes).
    void wake_for_good();
    // Says once why the recording cannot be saved.
    void report_failure() const;
    void fill(float* out, int count);
    std::shared_ptr<const SquareTable> wave_for(int hz);
    void stop_recording();

    std::string name_;
    std::function<double()> now_;

    // The audio callback owns the speaker and `pending_` while it runs; the
    // rest reaches them under the audio device's lock.
    SDL_AudioDeviceID audio_ = 0;
    std::unique_ptr<Speaker> speaker_;
    std::map<int, std::shared_ptr<const SquareTable>> waves_;
    std::mutex timing_;  // guards the placement's audio clock
    std::unique_ptr<TonePlacement> placement_;
    int buffer_ = 0;               // samples of one block the card takes
    std::int64_t lead_in_ = 0;     // no tone starts before this sample

    std::mutex sleep_;                  // guards the four below
    std::condition_variable woken_;
    bool asleep_ = false;               // the callback waits in `woken_`
    bool held_asleep_ = false;          // ... and lock() holds it there
    bool awake_for_good_ = false;
    int lockers_ = 0;                   // threads in or waiting for SDL's lock

    bool recording_ = false;
    std::vector<float> pending_, writing_;
    WavStream wav_;
    double header_fixed_ = 0;
};

}  // namespace svc::desktop
