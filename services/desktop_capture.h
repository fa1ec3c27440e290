// Captures of a desktop run: pictures as PNG and speaker recordings as WAV,
// numbered files in the capture/ folder of the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace svc::desktop {

// capture/NAME_NNN.EXT with the first number from 000 not yet taken; makes
// the folder. Empty when the folder cannot be made.
std::string next_capture_path(const std::string& name, const std::string& extension);

// An 8-bit RGB picture, row by row. False when it cannot be written.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

// Mono samples in -1..1 as a 16-bit PCM WAV file.
bool write_wav(const std::string& path, int rate, const std::vector<float>& samples);

}  // namespace svc::desktop
