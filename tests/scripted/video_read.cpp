// Test support: WebM files decoded with FFmpeg's libraries, animated PNGs
// read chunk by chunk.
#include "video_read.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace video_read {

namespace {

// ---------------------------------------------------------------- WebM

struct Demuxed {
    // The struct owns all three pointers. FFmpeg's free and close calls accept null pointers and
    // null what they free, so a Demuxed that open_webm left half filled is still released
    // correctly on an early return.
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int video_index = -1, audio_index = -1;
    ~Demuxed() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

std::string av_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Gives an opened decoder that the caller must free, or null with `error` set. When opening fails,
// avcodec_free_context also nulls `c`, so the shared return at the end hands back null.
AVCodecContext* decoder_for(AVStream* stream, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = "no decoder for the stream";
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, stream->codecpar);
    // The decoder needs the stream's time base to shift timestamps when it trims samples from the
    // start of the sound, as with Opus's codec delay; w.audio_start depends on that.
    c->pkt_timebase = stream->time_base;
    c->thread_count = 1;
    if (int e = avcodec_open2(c, codec, nullptr); e < 0) {
        error = "cannot open the decoder: " + av_text(e);
        avcodec_free_context(&c);
    }
    return c;
}

// Opens `path` and a decoder for each of its streams.
bool open_webm(const std::string& path, Demuxed& d, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    if (int e = avformat_open_input(&d.format, path.c_str(), nullptr, nullptr); e < 0) {
        error = "cannot open: " + av_text(e);
        return false;
    }
    if (int e = avformat_find_stream_info(d.format, nullptr); e < 0) {
        error = "no stream information: " + av_text(e);
        return false;
    }
    // av_find_best_stream returns a negative error code when there is no such stream, hence the
    // tests below zero. A missing video stream is an error, a missing sound stream is not.
    d.video_index = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    d.audio_index = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d.video_index < 0) {
        error = "no video stream";
        return false;
    }
    d.video = decoder_for(d.format->streams[d.video_index], error);
    if (d.video && d.audio_index >= 0) d.audio = decoder_for(d.format->streams[d.audio_index], error);
    // A file without sound passes with d.audio null. A sound stream that exists but whose decoder
    // does not open fails the whole file.
    return d.video && (d.audio_index < 0 || d.audio);
}

// Decodes every packet of `path` into `w`, handing each video frame (with
// its time) to `on_picture`.
void decode_webm(const std::string& path, Webm& w, const std::function<void(const AVFrame&, double)>& on_picture) {
    Demuxed d;
    if (!open_webm(path, d, w.error)) return;
    w.container = d.format->iformat->name;
    // FFmpeg counts the container's duration in millionths of a second, so 3006500 becomes 3.0065.
    w.duration = d.format->duration == AV_NOPTS_VALUE ? -1 : double(d.format->duration) / AV_TIME_BASE;
    AVStream* vs = d.format->streams[d.video_index];
    w.video_codec = avcodec_get_name(vs->codecpar->codec_id);
    w.width = vs->codecpar->width;
    w.height = vs->codecpar->height;
    if (d.audio) {
        w.audio_codec = avcodec_get_name(d.format->streams[d.audio_index]->codecpar->codec_id);
        w.audio_rate = d.audio->sample_rate;
        w.audio_channels = d.audio->ch_layout.nb_channels;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool first_sound = true;
    // Takes out every frame the decoder has ready, since one packet may yield none, one or
    // several. EAGAIN means it wants another packet, EOF that it has been flushed; both end the
    // drain normally. `frame` is shared by both streams and reused each round, so on_picture must
    // copy what it wants to keep.
    auto drain = [&](AVCodecContext* c, bool video) {
        for (;;) {
            int e = avcodec_receive_frame(c, frame);
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
            if (e < 0) {
                if (w.error.empty()) w.error = "cannot decode: " + av_text(e);
                return;
            }
            AVStream* s = d.format->streams[video ? d.video_index : d.audio_index];
            // Timestamps count in the stream's own time base: with a base of 1/1000, a stamp of
            // 500 is 0.5 s. A frame without a stamp gets -1.
            double t = frame->best_effort_timestamp == AV_NOPTS_VALUE
                           ? -1
                           : double(frame->best_effort_timestamp) * av_q2d(s->time_base);
            if (video) {
                w.pixel_format = av_get_pix_fmt_name(AVPixelFormat(frame->format));
                w.profile = c->profile;
                w.frame_times.push_back(t);
                if (on_picture) on_picture(*frame, t);
            } else {
                // Only the first decoded sound frame sets the start; later ones just extend
                // w.audio, so sample n lies n / audio_rate seconds after it when the sound has no
                // gaps.
                if (first_sound) w.audio_start = t;
                first_sound = false;
                // The first channel: the file is mono.
                const float* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
                if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT)
                    w.audio.insert(w.audio.end(), samples,
                                   samples + frame->nb_samples * (frame->format == AV_SAMPLE_FMT_FLT
                                                                      ? frame->ch_layout.nb_channels
                                                                      : 1));
                else if (w.error.empty())
                    w.error = "the sound is not in floats";
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(d.format, packet) >= 0) {
        if (packet->stream_index == d.video_index) {
            // Key flags and sizes are noted per packet, before decoding, while frame_times grows
            // per decoded frame. The lists match up only when each video packet yields one frame.
            w.key_frames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            w.frame_bytes.push_back(std::size_t(packet->size));
            // The first error is kept and reading goes on, so `w` still gathers what later packets
            // give.
            if (int e = avcodec_send_packet(d.video, packet); e < 0 && w.error.empty())
                w.error = "a video packet does not decode: " + av_text(e);
            drain(d.video, true);
        } else if (d.audio && packet->stream_index == d.audio_index) {
            if (int e = avcodec_send_packet(d.audio, packet); e < 0 && w.error.empty())
                w.error = "a sound packet does not decode: " + av_text(e);
            drain(d.audio, false);
        }
        // av_read_frame hands over a new reference each time; it is dropped here for packets of
        // other streams too.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so it releases frames it still
    // holds back. Without this step the last pictures or sounds could be missing.
    avcodec_send_packet(d.video, nullptr);
    drain(d.video, true);
    if (d.audio) {
        avcodec_send_packet(d.audio, nullptr);
        drain(d.audio, false);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// Converts a planar GBR frame to packed RGB. Any other pixel format gives an empty picture, with
// width and height 0.
Rgb rgb_of(const AVFrame& f) {
    Rgb p;
    if (f.format != AV_PIX_FMT_GBRP) return p;
    p.width = f.width;
    p.height = f.height;
    p.bytes.resize(std::size_t(f.width) * std::size_t(f.height) * 3);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            std::size_t i = (std::size_t(y) * std::size_t(f.width) + std::size_t(x)) * 3;
            // FFmpeg's GBRP keeps green in plane 0, blue in plane 1 and red in plane 2. Rows are
            // stepped by linesize, which may be larger than the width because of padding.
            p.bytes[i] = f.data[2][y * f.linesize[2] + x];
            p.bytes[i + 1] = f.data[0][y * f.linesize[0] + x];
            p.bytes[i + 2] = f.data[1][y * f.linesize[1] + x];
        }
    return p;
}

// ---------------------------------------------------------------- animated PNG

std::uint32_t be32(const std::string& s, std::size_t at) {
    // Each char goes through uint8_t first, or a byte of 0x80 and up would be sign-extended where
    // char is signed and spoil the higher bits. Bytes 00 00 01 02 give 258. The caller must make
    // sure four bytes exist at `at`.
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

unsigned be16(const std::string& s, std::size_t at) {
    return unsigned(std::uint8_t(s[at])) << 8 | unsigned(std::uint8_t(s[at + 1]));
}

// Appends the inflated bytes to `out` in pieces of up to 64 KiB. Only reaching the zlib stream's
// end counts as success: input that is cut short ends the loop with another code and returns
// false.
bool inflate_all(const std::string& in, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    char buffer[1 << 16];
    int e;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        e = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (e == Z_OK);
    inflateEnd(&z);
    return e == Z_STREAM_END;
}

// PNG's Paeth predictor: whichever of left, above and upper left is nearest to a + b - c, ties
// going to a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6,
// and b is chosen.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The region's rows unfiltered into `canvas` (3 bytes a pixel), or false.
bool unfilter_into(const std::string& raw, const ApngFrame& f, Rgb& canvas) {
    std::size_t row = std::size_t(f.width) * 3;
    // Every row carries one filter byte before its pixels, so a region 2 wide and 3 high must
    // inflate to (6 + 1) * 3 = 21 bytes exactly.
    if (raw.size() != (row + 1) * f.height) return false;
    // The row above the first one counts as zeros, as PNG's filters require. It starts so for
    // every frame, since a frame's filters never look at the canvas.
    std::vector<std::uint8_t> above(row, 0), line(row);
    for (std::uint32_t y = 0; y < f.height; ++y) {
        const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(raw.data()) + y * (row + 1);
        int filter = in[0];
        for (std::size_t i = 0; i < row; ++i) {
            // The left neighbour is three bytes back, the same channel of the previous pixel, and
            // is zero for the first pixel. `line` already holds unfiltered values there, which the
            // filters build on.
            int a = i >= 3 ? line[i - 3] : 0, b = above[i], c = i >= 3 ? above[i - 3] : 0, v = in[1 + i];
            switch (filter) {
            case 0: break;
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: v += paeth(a, b, c); break;
            default: return false;
            }
            // The sum wraps modulo 256, as PNG defines it: 200 + 100 is stored as 44.
            line[i] = std::uint8_t(v);
        }
        // Only the region's own pixels are overwritten; the rest of the canvas keeps what earlier
        // frames left. The region must lie inside the canvas, which read_apng checks at the fcTL
        // chunk before any data gets here.
        std::memcpy(canvas.bytes.data() + ((f.y + y) * std::size_t(canvas.width) + f.x) * 3, line.data(), row);
        std::swap(above, line);
    }
    return true;
}

}  // namespace

Webm read_webm(const std::string& path) {
    Webm w;
    // The empty function means no picture is handed out; only the facts, times and sound are
    // gathered.
    decode_webm(path, w, {});
    return w;
}

Rgb webm_picture_at(const std::string& path, double time) {
    Webm w;
    Rgb shown;
    decode_webm(
        path, w,
        [&](const AVFrame& f, double t) {
            // Each frame not later than `time` replaces the one before: with frames at 0, 0.5 and
            // 1.0, a time of 0.7 leaves the one at 0.5. The small margin keeps a frame whose
            // computed time lands a rounding error above `time`.
            if (t <= time + 1e-9) shown = rgb_of(f);
        });
    return shown;
}

void each_webm_picture(const std::string& path, const std::function<void(const Rgb&, double)>& each) {
    Webm w;
    decode_webm(path, w, [&](const AVFrame& f, double t) { each(rgb_of(f), t); });
}

double Apng::length() const {
    double sum = 0;
    for (const ApngFrame& f : frames) sum += f.delay();
    return sum;
}

// An fcTL chunk opens a frame, IDAT or fdAT chunks add to its compressed data, and the next fcTL
// or IEND closes it through finish_frame. The first error stops the reading, and the result then
// holds the frames finished so far.
Apng read_apng(const std::string& path, const std::function<void(const ApngFrame&, const Rgb&)>& each) {
    Apng a;
    std::ifstream in(path, std::ios::binary);
    std::string s{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened reads as an empty string and so gets this same error.
    if (s.size() < 8 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        a.error = "no PNG signature";
        return a;
    }
    Rgb canvas, before;
    std::uint32_t sequence = 0;
    bool have_frame = false, seen_idat = false, ended = false;
    ApngFrame current;
    std::string data;
    double start = 0;
    // Inflates the open frame's data, draws it on the canvas, stamps its start and reports it.
    // With no frame open it succeeds and does nothing, which is the case at the first fcTL.
    auto finish_frame = [&]() -> bool {
        if (!have_frame) return true;
        std::string raw;
        if (!inflate_all(data, raw) || !unfilter_into(raw, current, canvas)) {
            a.error = "frame " + std::to_string(a.frames.size()) + "'s data is not its rows";
            return false;
        }
        // The start is taken before the frame's own delay is added: delays of 1/60 and 2/60 put
        // the first three frames at 0, 1/60 and 3/60.
        current.start = start;
        start += current.delay();
        a.frames.push_back(current);
        // The callback gets the one canvas that later frames draw over, so it must copy a picture
        // it wants to keep.
        if (each) each(current, canvas);
        have_frame = false;
        data.clear();
        return true;
    };
    std::size_t at = 8;
    while (at < s.size()) {
        // A chunk takes at least 12 bytes: four each for length, type and CRC. The length field
        // counts only the body between type and CRC.
        if (at + 12 > s.size()) {
            a.error = "a chunk cut short";
            return a;
        }
        std::uint32_t length = be32(s, at);
        if (at + 12 + length > s.size()) {
            a.error = "a chunk cut short";
            return a;
        }
        std::string type = s.substr(at + 4, 4), body = s.substr(at + 8, length);
        // The CRC covers the type and the body but not the length field, so it starts at at + 4
        // and runs for length + 4 bytes.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + at + 4), uInt(length + 4));
        if (crc != be32(s, at + 8 + length)) {
            a.error = "bad CRC in " + type;
            return a;
        }
        at += 12 + length;
        if (ended) {
            a.error = "chunks after IEND";
            return a;
        }
        if (type == "IHDR") {
            a.width = int(be32(body, 0));
            a.height = int(be32(body, 4));
            a.bit_depth = std::uint8_t(body[8]);
            a.colour_type = std::uint8_t(body[9]);
            canvas = {a.width, a.height, std::vector<std::uint8_t>(std::size_t(a.width) * std::size_t(a.height) * 3, 0)};
            // The three bytes a pixel used by the canvas and by unfilter_into hold only for 8-bit
            // RGB, so other kinds stop here.
            if (a.bit_depth != 8 || a.colour_type != 2) {
                a.error = "not 8-bit RGB";
                return a;
            }
        } else if (type == "acTL") {
            a.frames_named = be32(body, 0);
            a.plays = be32(body, 4);
        } else if (type == "fcTL") {
            // The previous frame must be finished before `current` is overwritten below, because
            // its region and delay are still needed to draw and time it.
            if (!finish_frame()) return a;
            // fcTL and fdAT share one counter from 0: a first frame's fcTL is 0, the second
            // frame's fcTL is 1 and its fdAT is 2.
            if (be32(body, 0) != sequence++) {
                a.error = "fcTL out of sequence";
                return a;
            }
            current = {};
            current.width = be32(body, 4);
            current.height = be32(body, 8);
            current.x = be32(body, 12);
            current.y = be32(body, 16);
            current.delay_num = be16(body, 20);
            current.delay_den = be16(body, 22);
            current.dispose = std::uint8_t(body[24]);
            current.blend = std::uint8_t(body[25]);
            // Dispose 0 leaves the canvas as it is and blend 0 overwrites the region, which is
            // just what unfilter_into does.
            if (current.dispose != 0 || current.blend != 0) {
                a.error = "a frame that disposes or blends (read here as replacing its region only)";
                return a;
            }
            if (current.width == 0 || current.height == 0 || current.x + current.width > std::uint32_t(a.width) ||
                current.y + current.height > std::uint32_t(a.height)) {
                a.error = "a frame outside the picture";
                return a;
            }
            // A frame announced before any IDAT takes the default image as its data, so it has to
            // cover the full size.
            if (!seen_idat && (current.x || current.y || current.width != std::uint32_t(a.width) ||
                               current.height != std::uint32_t(a.height))) {
                a.error = "the first frame is not the whole picture";
                return a;
            }
            have_frame = true;
        } else if (type == "IDAT") {
            // An fcTL ahead of the IDAT makes the default image the first frame. Without one, the
            // IDAT is not part of the animation and its data is skipped.
            if (have_frame && a.frames.empty()) a.default_image_is_first_frame = true;
            seen_idat = true;
            if (have_frame) data += body;
        } else if (type == "fdAT") {
            if (be32(body, 0) != sequence++) {
                a.error = "fdAT out of sequence";
                return a;
            }
            // The first four bytes are the sequence number. What follows joins the frame's earlier
            // chunks, as they are pieces of a single zlib stream.
            data += body.substr(4);
        } else if (type == "IEND") {
            // No fcTL follows the last frame, so IEND closes it.
            if (!finish_frame()) return a;
            ended = true;
        }
    }
    // Reached only when no chunk raised an error. The number of frames is compared last because it
    // is known only once IEND has closed the final one.
    if (!ended) a.error = "no IEND at the end";
    else if (a.frames.size() != a.frames_named)
        a.error = "acTL names " + std::to_string(a.frames_named) + " frames, the file holds " +
                  std::to_string(a.frames.size());
    return a;
}

// Gives one output sample for each input sample, so positions still measure time.
std::vector<std::int16_t> as_samples(const std::vector<float>& sound, bool quiet_as_zero) {
    std::vector<std::int16_t> out;
    out.reserve(sound.size());
    for (float s : sound) {
        if (quiet_as_zero && std::fabs(s) < 0.003f) s = 0;
        // Clamping comes first so that a decoded peak slightly beyond 1 does not overflow 16 bits:
        // 1.2 gives 32767, -1 gives -32767 and 0.5 gives 16384.
        out.push_back(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)));
    }
    return out;
}

testing_support::Picture mode12_of(const Rgb& capture) {
    testing_support::Picture p;
    p.width = capture.width / 2;
    p.height = capture.height / 2;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(capture.at(2 * x, 2 * y));
    return p;
}

}  // namespace video_read
