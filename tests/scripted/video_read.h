// Test support: a run's video read back. A WebM through FFmpeg's own
// demuxer and decoders (libavformat, libavcodec); an animated PNG through
// its chunks (acTL, fcTL, IDAT, fdAT), each checked and its frames inflated.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scripted.h"

namespace video_read {

// An 8-bit RGB picture, row by row.
struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 3> at(int x, int y) const {
        std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {bytes[i], bytes[i + 1], bytes[i + 2]};
    }
    bool operator==(const Rgb&) const = default;
};

// ---------------------------------------------------------------- WebM

// What a WebM holds, every frame decoded. `error` says what could not be
// read or decoded (empty when all was).
struct Webm {
    std::string error;
    std::string container;          // the demuxer's name ("matroska,webm")
    std::string video_codec, audio_codec;  // "vp9", "opus"
    int width = 0, height = 0;
    std::string pixel_format;       // the decoded frames' ("gbrp")
    int profile = -1;               // the VP9 profile
    double duration = -1;           // the container's, in seconds; -1 when it names none
    std::vector<double> frame_times;  // each video frame's presentation time, in seconds
    std::vector<bool> key_frames;   // whether each was a key frame
    std::vector<std::size_t> frame_bytes;  // each frame's packet size
    int audio_rate = 0, audio_channels = 0;
    double audio_start = 0;         // the first decoded sample's time
    std::vector<float> audio;       // the decoded sound, mono
};

// Reads and decodes the WebM at `path`.
Webm read_webm(const std::string& path);

// The decoded picture the WebM shows at `time` (its last frame at or
// before it), as RGB; empty when there is none.
Rgb webm_picture_at(const std::string& path, double time);

// Each decoded picture of the WebM with its time, in order.
void each_webm_picture(const std::string& path, const std::function<void(const Rgb&, double)>& each);

// ---------------------------------------------------------------- animated PNG

struct ApngFrame {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    unsigned delay_num = 0, delay_den = 0;
    int dispose = 0, blend = 0;
    double start = 0;  // the sum of the delays before it, in seconds
    double delay() const { return delay_den ? double(delay_num) / delay_den : double(delay_num) / 100; }
};

// What an animated PNG holds. `error` names the first thing wrong: a bad
// CRC, a sequence number out of order, frames that are not what acTL
// names, a region outside the picture, data that does not inflate to its
// rows, no IEND at the end.
struct Apng {
    std::string error;
    int width = 0, height = 0, colour_type = -1, bit_depth = 0;
    std::uint32_t frames_named = 0, plays = 0;
    bool default_image_is_first_frame = false;
    std::vector<ApngFrame> frames;
    double length() const;  // the delays added up, in seconds
};

// Reads the animated PNG at `path`, composing its frames on a canvas;
// `each` (when given) sees each frame with the whole picture it makes.
Apng read_apng(const std::string& path, const std::function<void(const ApngFrame&, const Rgb&)>& each = {});

// ---------------------------------------------------------------- checks

// The decoded sound as the WAV reader's samples, what Opus leaves of
// silence (below -50 dB) taken as silence when `quiet_as_zero`.
std::vector<std::int16_t> as_samples(const std::vector<float>& sound, bool quiet_as_zero);

// The mode-12 picture under a capture picture: every second pixel of every
// second row (the capture is twice 640x480, whole pixels).
testing_support::Picture mode12_of(const Rgb& capture);

}  // namespace video_read
