// Rendering a scripted run's speaker: the speaker's timeline streamed into
// the WAV file as virtual time passes.
#include "scripted/sound_render.h"

#include "files/safe_file.h"

namespace svc {

SoundRender::SoundRender() : render_([this](const float* samples, std::size_t count) { out_.append(samples, count); }) {}

bool SoundRender::open(const std::string& path) { return out_.open(open_trace(path), rate); }

bool SoundRender::finish(double now) {
    render_.finish(now);
    return out_.close();
}

}  // namespace svc
