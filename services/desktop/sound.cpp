// The sound card: the speaker's samples out, tones placed on its clock,
// the recording drained to disk from the program's thread.
#include "desktop/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/quoting.h"
#include "files/safe_file.h"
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
constexpr double header_interval = 0.5;      // seconds between fixes of a recording's header

}  // namespace

Sound::Sound(std::string name, std::function<double()> now, int volume)
    : name_(std::move(name)), now_(std::move(now)) {
    SDL_AudioSpec want{}, have{};
    want.freq = audio_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = audio_buffer;
    want.callback = &Sound::audio_callback;
    want.userdata = this;
    std::string why;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            const char* driver = SDL_GetCurrentAudioDriver();
            if (driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"))) want.samples = whole_ms_buffer;
            audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (!audio_) {
                why = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
    }
    if (!audio_) {
        std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", name_.c_str(), why.c_str());
        return;
    }
    speaker_ = std::make_unique<Speaker>(have.freq, level_for_volume(volume));
    placement_ = std::make_unique<TonePlacement>(have.freq);
    buffer_ = have.samples;
    placement_->anchor(0, now_());
    SDL_PauseAudioDevice(audio_, 0);
}

Sound::~Sound() { close(); }

void Sound::audio_callback(void* self, Uint8* stream, int bytes) {
    static_cast<Sound*>(self)->fill(reinterpret_cast<float*>(stream), bytes / int(sizeof(float)));
}

void Sound::fill(float* out, int count) {
    {
        // Nothing to play: the thread sleeps here until a tone, a beep or
        // a recording comes. What was rendered before is all with the
        // sound server; it plays it out and then plays silence of its own.
        std::unique_lock lock(sleep_);
        if (lockers_ == 0 && !awake_for_good_ && may_sleep()) {
            asleep_ = true;
            woken_.wait(lock, [this] { return !asleep_; });
        }
    }
    {
        // What this call produces is heard from about now on.
        std::lock_guard lock(timing_);
        placement_->anchor(speaker_->position(), now_());
    }
    speaker_->render(out, count);
    if (recording_) pending_.insert(pending_.end(), out, out + count);
}

std::shared_ptr<const SquareTable> Sound::wave_for(int hz) {
    auto& w = waves_[hz];
    if (!w) w = std::make_shared<const SquareTable>(hz, speaker_->rate());
    return w;
}

bool Sound::may_sleep() const { return speaker_->idle() && !recording_; }

void Sound::lock() {
    {
        std::lock_guard lock(sleep_);
        if (asleep_) {
            // The callback sleeps and will not touch the speaker until woken.
            held_asleep_ = true;
            // Its clock stood still: the next sample it renders is heard
            // from about now, and a tone follows no chain across the gap.
            std::lock_guard timing(timing_);
            placement_->anchor(speaker_->position(), now_());
            placement_->break_chain();
            // The sound server has played its own silence since, and takes
            // the first block after it back in time, over what it already
            // handed on: the first tone waits one block of silence, so that
            // none of it falls there.
            lead_in_ = speaker_->position() + buffer_;
            return;
        }
        ++lockers_;
    }
    SDL_LockAudioDevice(audio_);
}

void Sound::unlock() {
    std::lock_guard lock(sleep_);
    if (held_asleep_) {
        held_asleep_ = false;
        if (!may_sleep()) {
            asleep_ = false;
            woken_.notify_one();
        }
        return;
    }
    SDL_UnlockAudioDevice(audio_);
    --lockers_;
}

void Sound::wake_for_good() {
    std::lock_guard lock(sleep_);
    awake_for_good_ = true;
    asleep_ = false;
    woken_.notify_one();
}

void Sound::sound(const Tone& tone) {
    if (!audio_) return;
    auto wave = tone.hz > 0 ? wave_for(tone.hz) : nullptr;
    // Placed under the device's lock, so the audio clock cannot move
    // between choosing the first sample and queueing the tone.
    lock();
    SampleSpan span;
    {
        std::lock_guard lock(timing_);
        span = placement_->place(tone, std::max(speaker_->position(), lead_in_));
    }
    if (wave) speaker_->play(span.start, span.end - span.start, wave);
    unlock();
}

void Sound::silence() {
    if (!audio_) return;
    lock();
    speaker_->silence();
    unlock();
    std::lock_guard lock(timing_);
    placement_->break_chain();
}

void Sound::beep() {
    if (!audio_) return;
    // The BIOS's short beep: about a tenth of a second near 900 Hz.
    auto wave = wave_for(896);
    lock();
    SampleSpan span = placement_->beep(std::max(speaker_->position(), lead_in_));
    speaker_->beep(span.start, span.end - span.start, wave);
    unlock();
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
    if (!wav_.open(create_numbered("capture", name_, "wav"), speaker_->rate())) {
        report_failure();
        wav_.close();
        return;
    }
    header_fixed_ = now_();
    lock();
    pending_.clear();
    pending_.reserve(std::size_t(speaker_->rate()));
    recording_ = true;
    unlock();
    writing_.reserve(std::size_t(speaker_->rate()));
    std::fprintf(stderr, "%s: recording the speaker to %s\n", name_.c_str(), trace_quoted(wav_.path()).c_str());
}

void Sound::keep_recording() {
    if (!recording_) return;
    // The two buffers change places: the card fills one while the other
    // goes to the file, each keeping its room, so memory stays flat.
    writing_.clear();
    lock();
    pending_.swap(writing_);
    unlock();
    bool ok = wav_.append(writing_.data(), writing_.size());
    double t = now_();
    if (ok && t - header_fixed_ >= header_interval) {
        ok = wav_.fix_header();
        header_fixed_ = t;
    }
    if (!ok) {
        lock();
        recording_ = false;
        unlock();
        report_failure();
        wav_.close();
    }
}

void Sound::stop_recording() {
    if (!recording_) return;
    keep_recording();
    if (!recording_) return;  // the last write failed, and said so
    lock();
    recording_ = false;
    unlock();
    std::string path = trace_quoted(wav_.path());
    if (wav_.close())
        std::fprintf(stderr, "%s: recording saved to %s\n", name_.c_str(), path.c_str());
    else
        report_failure();
}

void Sound::report_failure() const {
    std::fprintf(stderr, "%s: cannot save the recording to %s: %s\n", name_.c_str(), trace_quoted(wav_.path()).c_str(),
                 wav_.error().c_str());
}

void Sound::close() {
    if (!audio_) return;
    stop_recording();
    wake_for_good();
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

}  // namespace svc::desktop
