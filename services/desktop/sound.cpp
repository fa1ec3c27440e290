// The sound card: the speaker's samples out at the window's volume, tones
// placed on its clock.
#include "desktop/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kit/quoting.h"
#include "desktop/descriptors.h"
#include "desktop/quiet_stderr.h"

namespace svc::desktop {

namespace {

constexpr int audio_rate = 48000;
// The block the card takes at a time: the shortest that plays without gaps
// on PulseAudio (2.7 ms at 48 kHz; 64 samples left gaps several times a
// minute on a busy machine). SDL's file and dummy drivers sleep whole
// milliseconds a block, so they get a block of whole milliseconds (5 ms)
// to keep the pace of the clock.
constexpr int audio_buffer = 128;
constexpr int whole_ms_buffer = 240;
constexpr double retry_interval = 2.0;  // seconds between tries of a sound card that went away
// How long the callback sleeps at most while nothing sounds.
constexpr std::chrono::seconds watch_interval{1};
// How long the card stays open with nothing to play, or paused.
// It is timed on the monotonic clock: the backend's time stands still
// while the program is paused.
constexpr std::chrono::seconds quiet_for_close{1};

std::chrono::steady_clock::time_point monotonic() { return std::chrono::steady_clock::now(); }

}  // namespace

Sound::Sound(std::string name, std::function<double()> now, int volume)
    : name_(std::move(name)), now_(std::move(now)), volume_(std::clamp(volume, 0, 100)) {
    apply_gain();
    std::string why;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else if (SDL_GetNumAudioDevices(0) > 0) {
            driver_ = true;
        } else {
            // A driver that lists no card (ALSA on a machine without one)
            // is tried once now, so that its absence is said at the start:
            // where a card is listed, nothing opens before the first sound.
            driver_ = opened_once_ = open_device(why);
            if (driver_) close_device(false);
            else SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (!driver_) say_none(why);
}

void Sound::say_none(const std::string& why) const {
    // Too few descriptors is said as such, not in SDL's words for it,
    // which are quoted (they repeat SDL_AUDIODRIVER).
    std::string short_of = descriptors_short();
    std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", name_.c_str(),
                 short_of.empty() ? trace_quoted(why).c_str() : short_of.c_str());
}

Sound::~Sound() { close(); }

bool Sound::open_device(std::string& why) {
    SDL_AudioSpec want{}, have{};
    want.freq = audio_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = audio_buffer;
    want.callback = &Sound::audio_callback;
    want.userdata = this;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"))) want.samples = whole_ms_buffer;
    // The disk driver writes one file from the card's opening to its
    // closing, and opening it again starts the file anew: it stays open.
    stays_open_ = driver && !std::strcmp(driver, "disk");
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audio_) {
        why = SDL_GetError();
        return false;
    }
    // The speaker at full level, the volume applied to its samples; one
    // kept from a card closed before goes on (held still while paused).
    if (!speaker_ || speaker_->rate() != have.freq) {
        speaker_ = std::make_unique<Speaker>(have.freq, level_for_volume(100));
        placement_ = std::make_unique<TonePlacement>(have.freq);
    }
    if (!waves_ || waves_->rate() != have.freq) waves_ = std::make_unique<WaveCache>(have.freq);
    buffer_ = have.samples;
    {
        // A new stream starts at its first block: the speaker's next sample
        // is heard from about now, and a tone follows no chain across the
        // time the card was closed.
        std::lock_guard timing(timing_);
        placement_->anchor(speaker_->position(), now_());
        placement_->break_chain();
    }
    gain_now_ = gain_;
    lead_in_ = 0;
    {
        // A card opened again starts awake, with nobody holding it.
        std::lock_guard lock(sleep_);
        asleep_ = held_asleep_ = awake_for_good_ = dozing_ = false;
        lockers_ = 0;
        quiet_since_ = monotonic();
    }
    SDL_PauseAudioDevice(audio_, paused_ ? 1 : 0);
    return true;
}

bool Sound::ready_to_sound() {
    if (audio_) return true;
    if (!driver_ || lost_) return false;
    std::string why;
    bool opened;
    {
        QuietStderr quiet;
        opened = open_device(why);
    }
    if (opened) {
        opened_once_ = true;
    } else if (opened_once_) {
        lose_device();
    } else {
        // A card listed but never opened is none, as one missing at the
        // start is.
        say_none(why);
        close_device(true);
    }
    return opened;
}

void Sound::audio_callback(void* self, Uint8* stream, int bytes) {
    static_cast<Sound*>(self)->fill(reinterpret_cast<float*>(stream), bytes / int(sizeof(float)));
}

void Sound::fill(float* out, int count) {
    {
        // Nothing to play: the thread sleeps here until a tone or a beep
        // comes. What was rendered before is all with the sound server; it
        // plays it out and then plays silence of its own.
        // It wakes once a second all the same, for one block of silence:
        // SDL's thread sees a card that went away (a sound server killed)
        // only when it hands the card a block. The quiet that closes the
        // card is timed from the first sleep after a sound, which such a
        // wake does not end.
        std::unique_lock lock(sleep_);
        if (lockers_ == 0 && !awake_for_good_ && may_sleep()) {
            if (!dozing_) quiet_since_ = monotonic();
            asleep_ = dozing_ = true;
            bool watched = false;
            while (asleep_) {
                if (!woken_.wait_for(lock, watch_interval, [this] { return !asleep_; }) && !held_asleep_) {
                    asleep_ = false;
                    watched = true;
                }
            }
            dozing_ = watched;
        } else {
            dozing_ = false;
        }
    }
    {
        // What this call produces is heard from about now on.
        std::lock_guard lock(timing_);
        placement_->anchor(speaker_->position(), now_());
    }
    speaker_->render(out, count);
    // A change of level is spread over the block.
    float target = gain_, from = gain_now_;
    if (from == target) {
        if (target != 1.0f)
            for (int i = 0; i < count; ++i) out[i] *= target;
    } else {
        for (int i = 0; i < count; ++i) out[i] *= from + (target - from) * float(i + 1) / float(count);
    }
    gain_now_ = target;
}

void Sound::apply_gain() { gain_ = muted_ ? 0.0f : float(volume_) / 100.0f; }

void Sound::set_volume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
    apply_gain();
}

void Sound::set_muted(bool muted) {
    muted_ = muted;
    apply_gain();
}

void Sound::pause(bool paused) {
    paused_ = paused;
    if (!audio_) {
        // A card closed while paused with a tone held opens again for it.
        if (!paused && speaker_ && !speaker_->idle()) ready_to_sound();
        return;
    }
    // A callback asleep has nothing to play: it stays asleep, unlock()
    // waking it only after the resume. One awake is held out of the
    // callback under the device's lock while the card pauses or goes on;
    // a paused card does not call it, so it cannot fall asleep meanwhile.
    bool asleep = lock();
    {
        std::lock_guard lock(sleep_);
        paused_ = paused;
        quiet_since_ = monotonic();
    }
    if (!asleep) SDL_PauseAudioDevice(audio_, paused ? 1 : 0);
    unlock();
}

bool Sound::may_sleep() const { return speaker_->idle(); }

bool Sound::lock() {
    {
        std::lock_guard lock(sleep_);
        if (asleep_) {
            // The callback sleeps and will not touch the speaker until woken.
            held_asleep_ = true;
            return true;
        }
        ++lockers_;
    }
    SDL_LockAudioDevice(audio_);
    return false;
}

void Sound::unlock() {
    std::lock_guard lock(sleep_);
    if (held_asleep_) {
        held_asleep_ = false;
        if (!paused_ && !may_sleep()) {
            asleep_ = false;
            woken_.notify_one();
        }
        return;
    }
    SDL_UnlockAudioDevice(audio_);
    --lockers_;
}

void Sound::restart_clock() {
    // The callback's clock stood still while it slept: the next sample it
    // renders is heard from about now, and a tone follows no chain across
    // the gap.
    std::lock_guard timing(timing_);
    placement_->anchor(speaker_->position(), now_());
    placement_->break_chain();
    // The sound server has played its own silence since, and takes the
    // first block after it back in time, over what it already handed on:
    // the first tone waits one block of silence, so that none of it falls
    // there.
    lead_in_ = speaker_->position() + buffer_;
}

void Sound::wake_for_good() {
    std::lock_guard lock(sleep_);
    awake_for_good_ = true;
    asleep_ = false;
    woken_.notify_one();
}

void Sound::sound(const Tone& tone) {
    if (!ready_to_sound()) return;
    auto wave = tone.hz > 0 ? waves_->wave(tone.hz) : nullptr;
    // Placed under the device's lock, so the audio clock cannot move
    // between choosing the first sample and queueing the tone.
    if (lock()) restart_clock();
    SampleSpan span;
    {
        std::lock_guard lock(timing_);
        span = placement_->place(tone, std::max(speaker_->position(), lead_in_));
    }
    if (wave) speaker_->play(span.start, span.end - span.start, wave);
    unlock();
}

void Sound::silence() {
    if (!speaker_) return;
    // A card closed while paused kept the tone it held.
    bool open = audio_ != 0;
    if (open) lock();
    speaker_->silence();
    if (open) unlock();
    std::lock_guard lock(timing_);
    placement_->break_chain();
}

void Sound::beep() {
    if (!ready_to_sound()) return;
    auto wave = waves_->wave(beep_hz);
    if (lock()) restart_clock();
    SampleSpan span = placement_->beep(std::max(speaker_->position(), lead_in_));
    speaker_->beep(span.start, span.end - span.start, wave);
    unlock();
}

void Sound::device_removed(SDL_AudioDeviceID device) {
    if (!audio_ || device != audio_) return;
    lose_device();
}

void Sound::lose_device() {
    std::fprintf(stderr, "%s: the sound device went away; going on without sound until it is back\n", name_.c_str());
    // The driver starts afresh when it is tried again: a sound server that
    // went away takes its connection with it.
    close_device(true);
    lost_ = true;
    retry_at_ = now_() + retry_interval;
}

void Sound::close_device(bool quit) {
    if (audio_) {
        wake_for_good();
        SDL_CloseAudioDevice(audio_);
        audio_ = 0;
    }
    if (quit && driver_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        driver_ = false;
    }
}

// Done from the looks at the input: no thread, no busy wait.
void Sound::retry_device() {
    if (audio_) {
        if (stays_open_) return;
        bool quiet;
        {
            std::lock_guard lock(sleep_);
            quiet = (paused_ || (asleep_ && !held_asleep_)) && monotonic() - quiet_since_ >= quiet_for_close;
        }
        // What the callback rendered before it fell asleep has long been
        // played: the stream ends on silence, with no click.
        if (quiet) close_device(false);
        return;
    }
    // A card gone is tried again at most every retry_interval, opened as
    // for a sound: with nothing to play it closes a second later.
    if (!lost_ || now_() < retry_at_) return;
    retry_at_ = now_() + retry_interval;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        driver_ = true;
        std::string why;
        if (!open_device(why)) {
            close_device(true);
            return;
        }
    }
    lost_ = false;
    std::fprintf(stderr, "%s: the sound device is back\n", name_.c_str());
}

void Sound::close() {
    lost_ = false;
    close_device(false);
}

}  // namespace svc::desktop
