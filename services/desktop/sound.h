// The speaker through the sound card, at the window's volume: turned
// down, up and off at run time, held still while the program is paused,
// and its audio thread asleep while nothing sounds. The card is opened at
// the first sound and closed again once nothing has sounded for a second:
// a connected stream costs the sound server a wake-up every few
// milliseconds even while it is fed nothing, so a program that never
// sounds, or that has fallen silent, costs it nothing. A card that goes
// away (the sound server killed) is said once and tried again every few
// seconds until it is back.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    // Starts the sound driver (its card opens at the first sound); without
    // one, says so in one line and stays silent. `now` gives backend time;
    // `volume` is 0..100.
    Sound(std::string name, std::function<double()> now, int volume);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void sound(const Tone& tone);
    void silence();
    void beep();

    // Whether a sound card plays the speaker (opened or not yet).
    bool playing() const { return driver_ && !lost_; }
    // Whether the card is open now.
    bool open() const { return audio_ != 0; }

    // The volume, 0..100, and whether it is turned off; the speaker's level
    // follows within one block of samples, without a click.
    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    void set_volume(int volume);
    void set_muted(bool muted);

    // While paused the card takes no samples: what sounds holds still and
    // goes on where it was. Returns once no callback runs: one asleep stays
    // asleep to the resume, one awake ends its block and the card pauses.
    void pause(bool paused);

    // SDL says a sound device went away (SDL_AUDIODEVICEREMOVED): if it is
    // ours, the run says so once and goes on without sound until the card
    // can be opened again.
    void device_removed(SDL_AudioDeviceID device);
    // Called often, from the looks at the input: once the card has gone,
    // tries it again every few seconds; a card that has had nothing to play
    // for a second (or has been paused so long) is closed.
    void retry_device();

    // Closes the card.
    void close();

private:
    static void audio_callback(void* self, Uint8* stream, int bytes);
    // Opens the card and starts it (held still while paused); false, with
    // `why` SDL's words, when it cannot be. The speaker goes on where it
    // was when the card closed.
    bool open_device(std::string& why);
    // Opens the card for a sound, when it is closed; false when there is
    // none. A card that cannot be opened is taken as gone.
    bool ready_to_sound();
    // Closes the card and, with `quit`, the driver too.
    void close_device(bool quit);
    // The card gone: said once, tried again from retry_device().
    void lose_device();
    // Says in one line that there is no card, and why.
    void say_none(const std::string& why) const;

    // The device's lock, taken for the speaker. While nothing sounds the
    // audio callback sleeps inside SDL's own lock, so that SDL's audio
    // thread stops waking (pausing the device does not stop it in SDL2: a
    // paused device is fed silence at the same pace); lock() then leaves it
    // asleep and holds it there instead, and says so, and unlock() wakes it
    // when there is something to play and the card is not paused. Never
    // call SDL_LockAudioDevice, SDL_PauseAudioDevice or SDL_CloseAudioDevice
    // without wake_for_good() or lock() first.
    bool lock();
    void unlock();
    // After lock() found the callback asleep, before a tone is placed.
    void restart_clock();
    // Whether the callback may sleep: nothing sounds.
    bool may_sleep() const;
    // Wakes the callback and keeps it awake (before the device closes).
    void wake_for_good();
    void fill(float* out, int count);
    void apply_gain();

    std::string name_;
    std::function<double()> now_;
    bool driver_ = false;  // SDL's audio started
    bool lost_ = false;    // the card went away during the run
    bool opened_once_ = false;  // a card has played since the driver started
    bool stays_open_ = false;   // the driver's card is not closed while quiet
    double retry_at_ = 0;  // when to try it again

    // The audio callback owns the speaker while it runs; the rest reaches
    // it under lock().
    SDL_AudioDeviceID audio_ = 0;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<WaveCache> waves_;
    std::mutex timing_;  // guards the placement's audio clock
    std::unique_ptr<TonePlacement> placement_;
    int buffer_ = 0;            // samples of one block the card takes
    std::int64_t lead_in_ = 0;  // no tone starts before this sample

    std::mutex sleep_;  // guards the seven below
    std::condition_variable woken_;
    bool asleep_ = false;       // the callback waits in `woken_`
    bool held_asleep_ = false;  // ... and lock() holds it there
    bool awake_for_good_ = false;
    bool paused_ = false;       // nothing wakes it before the resume
    int lockers_ = 0;           // threads in or waiting for SDL's lock
    bool dozing_ = false;       // asleep since the last sound, woken by the watch alone
    std::chrono::steady_clock::time_point quiet_since_;  // when the callback fell asleep after a sound, or the card paused

    int volume_ = 0;
    bool muted_ = false;
    std::atomic<float> gain_{0};  // the level the callback moves to
    float gain_now_ = 0;          // the callback's own, where the last block ended
};

}  // namespace svc::desktop
