// The sound card: the speaker's samples out, tones placed on its clock,
// the recording drained to disk from the program's thread.
#include "desktop/sound.h"

#include <cstdio>
#include <new>

#include "kit/quoting.h"
#include "files/safe_file.h"
#include "desktop/descriptors.h"
#include "desktop/quiet_stderr.h"

namespace svc::desktop {

namespace {

constexpr int audio_rate = 48000;
constexpr int audio_buffer = 256;            // 5.3 ms at 48 kHz
constexpr double header_interval = 0.5;      // seconds between fixes of a recording's header
constexpr double retry_interval = 2.0;       // seconds between tries of a sound card that went away

}  // namespace

Sound::Sound(std::string name, std::function<double()> now, int volume)
    : name_(std::move(name)), now_(std::move(now)), volume_(volume) {
    std::string why;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            why = SDL_GetError();
        else if (!open_device(why))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!audio_) {
        // Too few descriptors is said as such, not in SDL's words for it.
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
    if (!speaker_ || speaker_->rate() != have.freq) waves_.clear();
    speaker_ = std::make_unique<Speaker>(have.freq, level_for_volume(volume_));
    placement_ = std::make_unique<TonePlacement>(have.freq);
    placement_->anchor(0, now_());
    SDL_PauseAudioDevice(audio_, 0);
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
    if (recording_ && !overrun_) {
        // No exception may leave the card's thread: a recording that finds
        // no memory for its samples is cut there, said by keep_recording().
        try {
            pending_.insert(pending_.end(), out, out + count);
        } catch (const std::bad_alloc&) {
            overrun_ = true;
        }
    }
}

void Sound::device_removed(SDL_AudioDeviceID device) {
    if (!audio_ || device != audio_) return;
    std::fprintf(stderr, "%s: the sound device went away; going on without sound until it is back\n", name_.c_str());
    stop_recording();
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    // The driver starts afresh when it is tried again: a sound server that
    // went away takes its connection with it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    lost_ = true;
    retry_at_ = now_() + retry_interval;
}

// Tried from the waits, at most every retry_interval: no thread, no busy wait.
void Sound::retry_device() {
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

std::shared_ptr<const SquareTable> Sound::wave_for(int hz) {
    auto& w = waves_[hz];
    if (!w) w = std::make_shared<const SquareTable>(hz, speaker_->rate());
    return w;
}

void Sound::sound(const Tone& tone) {
    if (!audio_) return;
    auto wave = tone.hz > 0 ? wave_for(tone.hz) : nullptr;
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
    // The BIOS's short beep: about a tenth of a second near 900 Hz.
    auto wave = wave_for(896);
    SDL_LockAudioDevice(audio_);
    SampleSpan span = placement_->beep(speaker_->position());
    speaker_->beep(span.start, span.end - span.start, wave);
    SDL_UnlockAudioDevice(audio_);
}

void Sound::toggle_recording() {
    if (!audio_) {
        std::fprintf(stderr, "%s: no audio device, nothing to record\n", name_.c_str());
        return;
    }
    if (recording_) {
        stop_recording();
        return;
    }
    // A new numbered file, never an existing name nor through a link.
    if (!wav_.open(create_numbered("capture", name_, "wav", "the recording"), speaker_->rate())) {
        report_failure();
        wav_.close();
        return;
    }
    header_fixed_ = now_();
    try {
        pending_.clear();
        writing_.clear();
        pending_.reserve(std::size_t(speaker_->rate()));
        writing_.reserve(std::size_t(speaker_->rate()));
    } catch (const std::bad_alloc&) {
        // Nothing recorded: the new file is taken away again.
        wav_.fail("out of memory");
        wav_.close();
        report_failure();
        return;
    }
    SDL_LockAudioDevice(audio_);
    overrun_ = false;
    recording_ = true;
    SDL_UnlockAudioDevice(audio_);
    std::fprintf(stderr, "%s: recording the speaker to %s\n", name_.c_str(), trace_quoted(wav_.path()).c_str());
}

void Sound::keep_recording() {
    drain();
    retry_device();
}

// What the card took goes to the file; a write that fails ends the
// recording, keeping what reached the file.
void Sound::drain() {
    if (!recording_) return;
    // The two buffers change places: the card fills one while the other
    // goes to the file, each keeping its room, so memory stays flat.
    writing_.clear();
    SDL_LockAudioDevice(audio_);
    pending_.swap(writing_);
    bool overrun = overrun_;
    SDL_UnlockAudioDevice(audio_);
    bool ok = wav_.append(writing_.data(), writing_.size());
    if (ok && overrun) ok = wav_.fail("out of memory");
    double t = now_();
    if (ok && t - header_fixed_ >= header_interval) {
        ok = wav_.fix_header();
        header_fixed_ = t;
    }
    if (!ok) {
        SDL_LockAudioDevice(audio_);
        recording_ = false;
        SDL_UnlockAudioDevice(audio_);
        wav_.close();
        report_failure();
    }
}

void Sound::stop_recording() {
    if (!recording_) return;
    drain();
    if (!recording_) return;  // the last write failed, and said so
    SDL_LockAudioDevice(audio_);
    recording_ = false;
    SDL_UnlockAudioDevice(audio_);
    std::string path = trace_quoted(wav_.path());
    // Saved only where its name still leads to it.
    std::string now_at;
    OutputFile::Whereabouts where = wav_.whereabouts(now_at);
    if (!wav_.close()) {
        report_failure();
    } else if (where == OutputFile::Whereabouts::at_path) {
        std::fprintf(stderr, "%s: recording saved to %s\n", name_.c_str(), path.c_str());
    } else if (where == OutputFile::Whereabouts::removed) {
        std::fprintf(stderr, "%s: the recording %s was deleted while it was written; it is lost\n", name_.c_str(),
                     path.c_str());
    } else if (!now_at.empty()) {
        std::fprintf(stderr, "%s: recording saved to %s, moved there from %s while it was written\n", name_.c_str(),
                     trace_quoted(now_at).c_str(), path.c_str());
    } else {
        std::fprintf(stderr, "%s: the recording %s was moved while it was written; %s is not it\n", name_.c_str(),
                     path.c_str(), path.c_str());
    }
}

// Once the stream is closed: why it failed, and what of it is kept.
void Sound::report_failure() const {
    std::string path = trace_quoted(wav_.path());
    if (wav_.cut())
        std::fprintf(stderr, "%s: the recording %s is cut short: %s; its first %.1f s are kept\n", name_.c_str(),
                     path.c_str(), wav_.error().c_str(), double(wav_.kept_samples()) / std::max(wav_.rate(), 1));
    else
        std::fprintf(stderr, "%s: cannot save the recording to %s: %s\n", name_.c_str(), path.c_str(),
                     wav_.error().c_str());
}

void Sound::close() {
    lost_ = false;
    if (!audio_) return;
    stop_recording();
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

}  // namespace svc::desktop
