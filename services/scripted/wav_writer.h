// Speaker sound as WAV files: 16-bit PCM, mono.
#pragma once

#include <string>
#include <vector>

#include "safe_file.h"

namespace svc {

// Mono samples in -1..1 as a 16-bit PCM WAV file into `file`. False (with
// file.error()) on failure; the caller closes the file.
bool write_wav(OutputFile& file, int rate, const std::vector<float>& samples);

}  // namespace svc
