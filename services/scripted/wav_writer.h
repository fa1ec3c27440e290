// Speaker sound as WAV files: 16-bit PCM, mono.
#pragma once

#include <string>
#include <vector>

namespace svc {

// Mono samples in -1..1 as a 16-bit PCM WAV file.
bool write_wav(const std::string& path, int rate, const std::vector<float>& samples);

}  // namespace svc
