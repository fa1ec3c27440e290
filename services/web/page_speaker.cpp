// The speaker through WebAudio, and its recording.
#include "web/page_speaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "files/wav_stream.h"
#include "kit/settings.h"
#include "web/page_bridge.h"

namespace svc::web {

namespace {

// A tone placed earlier than this much ahead of the audio clock is late.
constexpr double audio_lead = 0.01;
// The recording hands its samples over about twice a second.
constexpr double sound_handover_seconds = 0.5;
// The rate a recording's header names when the page never sounded.
constexpr int unsounded_rate = 48000;

}  // namespace

PageSpeaker::PageSpeaker(std::function<double()> now, int volume)
    : now_(std::move(now)), level_(level_for_volume(default_volume)) {
    web_set_volume(volume);
}

void PageSpeaker::sound(const Tone& tone) {
    if (!audio_ready()) return;  // no sound yet: the tone passes unheard, on time
    SampleSpan span = placement_->place(tone, voice_->position());
    if (tone.hz > 0 && span.end > span.start) post(voice_->play(span, wave(tone.hz)));
}

void PageSpeaker::silence() {
    if (audio_ready()) post(voice_->silence());
    if (placement_) placement_->break_chain();
}

void PageSpeaker::beep() {
    if (!audio_ready()) return;
    post(voice_->beep(placement_->beep(voice_->position()), wave(beep_hz)));
}

void PageSpeaker::look() {
    if (recording_or_wanted()) audio_ready();
}

bool PageSpeaker::toggle_recording() {
    if (recording_or_wanted()) {
        if (recording_ && audio_ready()) keep_sound();
        end_recording();
        return false;
    }
    wanted_ = true;
    web_sound_begun();
    audio_ready();
    return true;
}

void PageSpeaker::end() {
    if (recording_or_wanted()) toggle_recording();
    silence();
}

// The audio clock anchors the placement of tones at each look, and every
// sample before the first a change may still reach is final. Until the
// page sounds, and whenever its rate changes, the tones start chains of
// their own on a new voice.
bool PageSpeaker::audio_ready() {
    int rate = web_audio_rate();
    if (rate != rate_) {
        if (recording_) {
            std::fprintf(stderr, "the sound recording ends: the page's sound stopped\n");
            end_recording();
        }
        rate_ = rate;
        placement_ = rate ? std::make_unique<TonePlacement>(rate) : nullptr;
        voice_ = rate ? std::make_unique<VoiceFeed>(rate, level_) : nullptr;
        waves_ = rate ? std::make_unique<WaveCache>(rate) : nullptr;
    }
    if (!placement_) return false;
    placement_->anchor(std::llround(web_audio_time() * rate_), now_());
    std::int64_t floor = std::int64_t(std::ceil((web_audio_time() + audio_lead) * rate_));
    if (wanted_) {
        voice_->advance(floor);
        wanted_ = false;
        recording_ = true;
        recorded_ = 0;
        recording_rate_ = rate_;
    }
    if (recording_) {
        voice_->advance(floor, &kept_);
        if (double(kept_.size()) >= sound_handover_seconds * rate_) keep_sound();
    } else {
        voice_->advance(floor);
    }
    return true;
}

void PageSpeaker::post(const VoiceFeed::Segment& s) {
    web_play(s.samples.data(), int(s.samples.size()), double(s.start));
}

// The recording's final samples so far, as WAV sample bytes to the page;
// past the largest WAV file they are left out.
void PageSpeaker::keep_sound() {
    std::size_t n = std::size_t(std::min<std::uint64_t>(kept_.size(), wav_most_samples - recorded_));
    std::string bytes;
    bytes.reserve(n * 2);
    append_wav_samples(bytes, kept_.data(), n);
    recorded_ += n;
    kept_.clear();
    if (!bytes.empty()) web_sound_bytes(bytes.data(), int(bytes.size()));
}

void PageSpeaker::end_recording() {
    if (recording_) keep_sound();
    std::string header = wav_header(recording_rate_ ? recording_rate_ : unsounded_rate, recorded_);
    recording_ = wanted_ = false;
    kept_.clear();
    recorded_ = 0;
    web_sound_ended(header.data(), int(header.size()));
}

}  // namespace svc::web
