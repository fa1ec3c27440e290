// Rendering a scripted run's speaker: the speaker's timeline streamed into
// the WAV file as virtual time passes.
#include "scripted/sound_render.h"

#include <algorithm>

#include "files/safe_file.h"

namespace svc {

SoundRender::SoundRender(std::uint64_t most)
    : most_(most), render_([this](const float* samples, std::size_t count) { out_.append(samples, count); }) {}

bool SoundRender::open(const std::string& path) { return out_.open(open_trace(path, "the sound file"), rate, most_); }

void SoundRender::check_room(double now) {
    if (out_.good() && SpeakerRender::sample(now) > std::int64_t(std::min<std::uint64_t>(most_, wav_most_samples)))
        render_.advance(now);
}

bool SoundRender::finish(double now) {
    // A file that failed takes nothing more: what reached it is kept.
    if (out_.good()) render_.finish(now);
    return out_.close();
}

}  // namespace svc
