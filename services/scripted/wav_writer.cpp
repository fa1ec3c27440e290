// WAV files of the speaker's sound.
#include "wav_writer.h"

#include "wav_stream.h"

namespace svc {

bool write_wav(const std::string& path, int rate, const std::vector<float>& samples) {
    WavStream out;
    if (!out.open(path, rate)) return false;
    out.append(samples.data(), samples.size());
    return out.close();
}

}  // namespace svc
