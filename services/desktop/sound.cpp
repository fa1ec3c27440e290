// The sound card: the speaker's samples out at the window's volume, tones
// placed on its clock.
#include "desktop/sound.h"

#include <algorithm>
#include <cstdio>

#include "kit/quoting.h"
#include "desktop/descriptors.h"
#include "desktop/quiet_stderr.h"

namespace svc::desktop {

namespace {

constexpr int audio_rate = 48000;
constexpr int audio_buffer = 256;            // 5.3 ms at 48 kHz
constexpr double retry_interval = 2.0;       // seconds between tries of a sound card that went away

}  // namespace

Sound::Sound(std::string name, std::function<double()> now, int volume)
    : name_(std::move(name)), now_(std::move(now)), volume_(std::clamp(volume, 0, 100)) {
    apply_gain();
    std::string why;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            why = SDL_GetError();
        else if (!open_device(why))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!audio_) {
        // Too few descriptors is said as such, not in SDL's words for it,
        // which are quoted (they repeat SDL_AUDIODRIVER).
        std::string short_of = descriptors_short();
        std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", name_.c_str(),
                     short_of.empty() ? trace_quoted(why).c_str() : short_of.c_str());
    }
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
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audio_) {
        why = SDL_GetError();
        return false;
    }
    // The speaker at full level, the volume applied to its samples.
    speaker_ = std::make_unique<Speaker>(have.freq, level_for_volume(100));
    if (!waves_ || waves_->rate() != have.freq) waves_ = std::make_unique<WaveCache>(have.freq);
    placement_ = std::make_unique<TonePlacement>(have.freq);
    placement_->anchor(0, now_());
    gain_now_ = gain_;
    SDL_PauseAudioDevice(audio_, paused_ ? 1 : 0);
    return true;
}

void Sound::audio_callback(void* self, Uint8* stream, int bytes) {
    static_cast<Sound*>(self)->fill(reinterpret_cast<float*>(stream), bytes / int(sizeof(float)));
}

void Sound::fill(float* out, int count) {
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
    if (!audio_) return;
    // Under the device's lock: a callback that runs ends first.
    SDL_LockAudioDevice(audio_);
    SDL_PauseAudioDevice(audio_, paused ? 1 : 0);
    SDL_UnlockAudioDevice(audio_);
}

void Sound::sound(const Tone& tone) {
    if (!audio_) return;
    auto wave = tone.hz > 0 ? waves_->wave(tone.hz) : nullptr;
    // Placed under the device's lock, so the audio clock cannot move
    // between choosing the first sample and queueing the tone.
    SDL_LockAudioDevice(audio_);
    SampleSpan span;
    {
        std::lock_guard lock(timing_);
        span = placement_->place(tone, speaker_->position());
    }
    if (wave) speaker_->play(span.start, span.end - span.start, wave);
    SDL_UnlockAudioDevice(audio_);
}

void Sound::silence() {
    if (!audio_) return;
    SDL_LockAudioDevice(audio_);
    speaker_->silence();
    SDL_UnlockAudioDevice(audio_);
    std::lock_guard lock(timing_);
    placement_->break_chain();
}

void Sound::beep() {
    if (!audio_) return;
    auto wave = waves_->wave(beep_hz);
    SDL_LockAudioDevice(audio_);
    SampleSpan span = placement_->beep(speaker_->position());
    speaker_->beep(span.start, span.end - span.start, wave);
    SDL_UnlockAudioDevice(audio_);
}

void Sound::device_removed(SDL_AudioDeviceID device) {
    if (!audio_ || device != audio_) return;
    std::fprintf(stderr, "%s: the sound device went away; going on without sound until it is back\n", name_.c_str());
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    // The driver starts afresh when it is tried again: a sound server that
    // went away takes its connection with it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    lost_ = true;
    retry_at_ = now_() + retry_interval;
}

// Tried from the looks at the input, at most every retry_interval: no
// thread, no busy wait.
void Sound::keep_device() {
    if (!lost_ || now_() < retry_at_) return;
    retry_at_ = now_() + retry_interval;
    std::string why;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        if (!open_device(why)) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
    }
    lost_ = false;
    std::fprintf(stderr, "%s: the sound device is back\n", name_.c_str());
}

void Sound::close() {
    lost_ = false;
    if (!audio_) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

}  // namespace svc::desktop
