// Captures of a desktop run: pictures as PNG and speaker recordings as WAV,
// numbered files in the capture/ folder of the current directory.
#pragma once

#include <cstdio>
#include <string>

namespace svc::desktop {

// capture/NAME_NNN.EXT with the first number from 000 not yet taken; makes
// the folder. Empty when the folder cannot be made.
std::string next_capture_path(const std::string& name, const std::string& extension);

// Opens a capture file for writing; null when it cannot be.
std::FILE* create_capture(const std::string& path);

}  // namespace svc::desktop
