// WAV files of the speaker's sound, whole.
#include "wav_writer.h"

#include "wav_stream.h"

namespace svc {

bool write_wav(OutputFile& file, int rate, const std::vector<float>& samples) {
    if (rate <= 0 || samples.size() > wav_most_samples) return file.fail("no sound to write");
    std::string out = wav_header(rate, samples.size());
    append_wav_samples(out, samples.data(), samples.size());
    return file.write(out);
}

}  // namespace svc
