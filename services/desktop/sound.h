// The speaker through the sound card, at the window's volume: turned
// down, up and off at run time, and held still while the program is
// paused. A card that goes away (the sound server killed) is said once and
// tried again every few seconds until it is back.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/speaker.h"
#include "kit/tone_placement.h"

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

    // Whether a sound card plays the speaker.
    bool playing() const { return audio_ != 0; }

    // The volume, 0..100, and whether it is turned off; the speaker's level
    // follows within one block of samples, without a click.
    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    void set_volume(int volume);
    void set_muted(bool muted);

    // While paused the card takes no samples: what sounds holds still and
    // goes on where it was. Returns once no callback runs.
    void pause(bool paused);

    // SDL says a sound device went away (SDL_AUDIODEVICEREMOVED): if it is
    // ours, the run says so once and goes on without sound until the card
    // can be opened again.
    void device_removed(SDL_AudioDeviceID device);
    // Once the card has gone, tries it again every few seconds. Called
    // often, from the looks at the input.
    void keep_device();

    // Closes the card.
    void close();

private:
    static void audio_callback(void* self, Uint8* stream, int bytes);
    // Opens the card and starts it (held still while paused); false, with
    // `why` SDL's words, when it cannot be.
    bool open_device(std::string& why);
    void fill(float* out, int count);
    void apply_gain();

    std::string name_;
    std::function<double()> now_;
    bool lost_ = false;    // the card went away during the run
    double retry_at_ = 0;  // when to try it again
    bool paused_ = false;

    // The audio callback owns the speaker and `pending_` while it runs; the
    // rest reaches them under the audio device's lock.
    SDL_AudioDeviceID audio_ = 0;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<WaveCache> waves_;
    std::mutex timing_;  // guards the placement's audio clock
    std::unique_ptr<TonePlacement> placement_;

    int volume_ = 0;
    bool muted_ = false;
    std::atomic<float> gain_{0};  // the level the callback moves to
    float gain_now_ = 0;          // the callback's own, where the last block ended
};

}  // namespace svc::desktop
