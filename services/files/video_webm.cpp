// The WebM writer, on FFmpeg's libraries: each picture a VP9 frame at its
// own time (a frame that did not change is never sent, so it costs
// nothing), the speaker in Opus, muxed as Matroska's WebM through our own
// checked output file.
//
// VP9 lossless in profile 1, the planes in RGB order (GBR, 4:4:4): a
// decoded frame is the capture picture, pixel for pixel, so the clocks'
// lines one pixel wide stay sharp and their colours exact, where 4:2:0
// would smear a red hand over its neighbours. The encoder's real-time
// deadline at speed 6 tuned for screen content (at 7 and 8 a fader's new
// colour over the whole screen costs forty times as much), four tile
// columns, no alternate reference frames and no lag: each frame goes out
// as it comes, faster than the run's time. A key frame starts the video
// and follows every 10 s of it (a clock's costs 63 KB, a second of its
// frames 10 KB). Opus at 48000 Hz (the speaker's own rate),
// mono, 96 kbit/s of variable rate in 20 ms frames: a square wave's edges
// and harmonics come through clean. Every second a cluster is closed and
// the file written out, so a file cut short by a failed write keeps its
// whole clusters. FFmpeg's bit-exact flags leave out its version strings
// and random identifiers.
//
// The libraries are opened when a WebM is first asked for, not linked: a
// run that writes none (every desktop session) starts without the hundred
// libraries libavcodec brings, in a fifth of the time and a third of the
// memory.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
}

#include "files/video_file.h"
#include "kit/capture.h"

namespace svc {

namespace {

// The calls of FFmpeg's libraries this writer makes.
#define SESTICA_FFMPEG_CALLS(X)                                                                                      \
    X(av_channel_layout_copy) X(av_channel_layout_default) X(av_dict_free) X(av_dict_set) X(av_frame_alloc)          \
    X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_free) X(av_freep)                         \
    X(av_interleaved_write_frame) X(av_log_set_callback) X(av_malloc) X(av_packet_alloc) X(av_packet_free)           \
    X(av_packet_rescale_ts) X(av_strerror) X(av_write_frame) X(av_write_trailer) X(avcodec_alloc_context3)           \
    X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context)      \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avformat_alloc_output_context2) X(avformat_free_context)       \
    X(avformat_new_stream) X(avformat_write_header) X(avio_alloc_context) X(avio_context_free) X(avio_flush)

struct Ffmpeg {
#define SESTICA_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    SESTICA_FFMPEG_CALLS(SESTICA_FFMPEG_POINTER)
#undef SESTICA_FFMPEG_POINTER
    std::string error;  // why they could not be opened; empty when they were
};

void quiet(void*, int, const char*, va_list);

// FFmpeg's libraries of the major versions built against, opened once.
const Ffmpeg& av() {
    static const Ffmpeg loaded = [] {
        Ffmpeg f;
        std::vector<void*> opened;
        for (const char* name : {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                 "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                 "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)}) {
            void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                const char* why = dlerror();
                f.error = why ? why : name;
                return f;
            }
            opened.push_back(library);
        }
        auto find = [&](const char* symbol) -> void* {
            for (void* library : opened)
                if (void* found = dlsym(library, symbol)) return found;
            return nullptr;
        };
#define SESTICA_FFMPEG_FIND(name)                                          \
    f.name = reinterpret_cast<decltype(f.name)>(find(#name));             \
    if (!f.name) {                                                         \
        f.error = std::string("FFmpeg's libraries here have no ") + #name; \
        return f;                                                          \
    }
        SESTICA_FFMPEG_CALLS(SESTICA_FFMPEG_FIND)
#undef SESTICA_FFMPEG_FIND
        f.av_log_set_callback(quiet);
        return f;
    }();
    return loaded;
}

constexpr int audio_rate = 48000;
constexpr double key_interval = 10;    // seconds of video between key frames
constexpr double written_interval = 1;  // seconds of video between clusters written out
// The encoder's threads: four tiles side by side, their rows threaded. The
// bytes libvpx makes then rest on neither the count (2, 4, 8 and 16 give
// one file; one thread alone, its rows unthreaded, another) nor the
// machine's cores or load (one core or fifteen, six runs at once); the
// count is fixed all the same.
constexpr int encoder_threads = 4;

// FFmpeg's own messages are not the run's: its errors reach the run's
// message through the writer's error().
void quiet(void*, int, const char*, va_list) {}

std::string av_reason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(error, text, sizeof text);
    return text;
}

class WebmFile final : public VideoFile {
public:
    explicit WebmFile(OutputFile file) : file_(std::move(file)) {
        if (!av().error.empty()) file_.fail("FFmpeg's libraries cannot be opened: " + av().error);
        if (file_.good()) open();
    }

    ~WebmFile() override {
        if (!av().error.empty()) return;  // nothing of FFmpeg's was made
        av().av_frame_free(&picture_);
        av().av_frame_free(&sound_);
        av().av_packet_free(&packet_);
        av().avcodec_free_context(&video_);
        av().avcodec_free_context(&audio_);
        if (format_) {
            if (format_->pb) {
                av().av_freep(&format_->pb->buffer);
                av().avio_context_free(&format_->pb);
            }
            av().avformat_free_context(format_);
        }
    }

    void picture(const VideoPicture& p) override {
        if (!good() || p.width != video_->width || p.height != video_->height) return;
        if (p.start >= next_written_) written_out(p.start);
        if (!good()) return;
        if (!checked(av().av_frame_make_writable(picture_), "the video's picture")) return;
        // The changed part into the planes: green, blue, red.
        for (int y = p.changed.y; y < p.changed.y + p.changed.h; ++y) {
            const std::uint32_t* row = p.pixels + std::size_t(y) * std::size_t(p.width);
            std::uint8_t* g = picture_->data[0] + std::size_t(y) * std::size_t(picture_->linesize[0]);
            std::uint8_t* b = picture_->data[1] + std::size_t(y) * std::size_t(picture_->linesize[1]);
            std::uint8_t* r = picture_->data[2] + std::size_t(y) * std::size_t(picture_->linesize[2]);
            for (int x = p.changed.x; x < p.changed.x + p.changed.w; ++x) {
                r[x] = std::uint8_t(row[x] >> 16);
                g[x] = std::uint8_t(row[x] >> 8);
                b[x] = std::uint8_t(row[x]);
            }
        }
        // Milliseconds, WebM's time base; never two frames at one.
        std::int64_t pts = std::max<std::int64_t>(std::llround(p.start * 1000), last_pts_ + 1);
        last_pts_ = pts;
        picture_->pts = pts;
        bool key = p.start >= next_key_;
        if (key) next_key_ = (std::floor(p.start / key_interval) + 1) * key_interval;
        picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        encode(video_, video_stream_, picture_);
    }

    void samples(const float* samples, std::size_t count) override {
        while (good() && count > 0) {
            if (filled_ == 0 && !checked(av().av_frame_make_writable(sound_), "the video's sound")) return;
            std::size_t n = std::min(count, std::size_t(sound_->nb_samples - filled_));
            std::memcpy(reinterpret_cast<float*>(sound_->data[0]) + filled_, samples, n * sizeof(float));
            filled_ += int(n);
            samples += n;
            count -= n;
            if (filled_ == sound_->nb_samples) send_sound();
        }
        if (good() && double(sound_pts_) / audio_rate >= next_written_) written_out(double(sound_pts_) / audio_rate);
    }

    void end(double) override {
        if (!good() || ended_) return;
        ended_ = true;
        if (filled_ > 0) {
            // The last frame of sound is short: the file says how short.
            int full = sound_->nb_samples;
            sound_->nb_samples = filled_;
            send_sound();
            sound_->nb_samples = full;
        }
        encode(audio_, audio_stream_, nullptr);
        encode(video_, video_stream_, nullptr);
        if (good()) checked(av().av_write_trailer(format_), "the video's end");
        if (good()) av().avio_flush(format_->pb);
        if (good()) file_.sync();
    }

    bool good() const override { return file_.good(); }

    bool close() override {
        if (!ended_) end(0);
        bool ok = file_.good();
        if (!file_.good() && whole_ > 0) cut_ = file_.keep_cut("", whole_);
        bool closed = file_.close();
        return ok && closed;
    }

    // Said kept only when whole seconds of it are: a file cut back to its
    // header alone is a WebM with nothing in it.
    bool cut() const override { return cut_ && kept_ > 0; }
    double kept_seconds() const override { return kept_; }
    const std::string& path() const override { return file_.path(); }
    const std::string& error() const override { return file_.error(); }

private:
    void open() {
        if (!checked(av().avformat_alloc_output_context2(&format_, nullptr, "webm", nullptr), "the WebM muxer")) return;
        format_->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
        constexpr int buffer_size = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av().av_malloc(buffer_size));
        format_->pb = av().avio_alloc_context(buffer, buffer_size, 1, this, nullptr, &WebmFile::put, &WebmFile::seek);
        if (!format_->pb) {
            av().av_free(buffer);
            file_.fail("out of memory");
            return;
        }
        // A regular file is finished in place (its length, duration and
        // cues); anything else, a pipe among them, takes the video as a
        // stream.
        struct stat st;
        bool in_place = stat(file_.path().c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
        format_->pb->seekable = in_place ? AVIO_SEEKABLE_NORMAL : 0;

        const AVCodec* vp9 = av().avcodec_find_encoder_by_name("libvpx-vp9");
        const AVCodec* opus = av().avcodec_find_encoder_by_name("libopus");
        if (!vp9 || !opus) {
            file_.fail(std::string("FFmpeg's libraries here have no ") + (vp9 ? "Opus" : "VP9") + " encoder");
            return;
        }
        video_ = av().avcodec_alloc_context3(vp9);
        audio_ = av().avcodec_alloc_context3(opus);
        if (!video_ || !audio_) {
            file_.fail("out of memory");
            return;
        }
        video_->width = capture_width;
        video_->height = capture_height;
        video_->pix_fmt = AV_PIX_FMT_GBRP;
        video_->colorspace = AVCOL_SPC_RGB;
        video_->color_range = AVCOL_RANGE_JPEG;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_IEC61966_2_1;
        video_->time_base = {1, 1000};
        video_->framerate = {60, 1};
        video_->gop_size = 1 << 30;  // key frames come by time (key_interval)
        video_->max_b_frames = 0;
        video_->thread_count = encoder_threads;
        video_->flags |= AV_CODEC_FLAG_BITEXACT;
        audio_->sample_fmt = AV_SAMPLE_FMT_FLT;
        audio_->sample_rate = audio_rate;
        av().av_channel_layout_default(&audio_->ch_layout, 1);
        audio_->bit_rate = 96000;
        audio_->time_base = {1, audio_rate};
        audio_->thread_count = 1;
        audio_->flags |= AV_CODEC_FLAG_BITEXACT;
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* video_options = nullptr;
        av().av_dict_set(&video_options, "lossless", "1", 0);
        av().av_dict_set(&video_options, "deadline", "realtime", 0);
        av().av_dict_set(&video_options, "cpu-used", "6", 0);
        av().av_dict_set(&video_options, "tune-content", "screen", 0);
        av().av_dict_set(&video_options, "tile-columns", "2", 0);
        av().av_dict_set(&video_options, "row-mt", "1", 0);
        av().av_dict_set(&video_options, "lag-in-frames", "0", 0);
        av().av_dict_set(&video_options, "auto-alt-ref", "0", 0);
        av().av_dict_set(&video_options, "aq-mode", "0", 0);
        int opened = av().avcodec_open2(video_, vp9, &video_options);
        av().av_dict_free(&video_options);
        if (!checked(opened, "the VP9 encoder")) return;
        AVDictionary* audio_options = nullptr;
        av().av_dict_set(&audio_options, "application", "audio", 0);
        av().av_dict_set(&audio_options, "vbr", "on", 0);
        av().av_dict_set(&audio_options, "frame_duration", "20", 0);
        opened = av().avcodec_open2(audio_, opus, &audio_options);
        av().av_dict_free(&audio_options);
        if (!checked(opened, "the Opus encoder")) return;

        video_stream_ = av().avformat_new_stream(format_, nullptr);
        audio_stream_ = av().avformat_new_stream(format_, nullptr);
        if (!video_stream_ || !audio_stream_) {
            file_.fail("out of memory");
            return;
        }
        video_stream_->time_base = video_->time_base;
        audio_stream_->time_base = audio_->time_base;
        if (!checked(av().avcodec_parameters_from_context(video_stream_->codecpar, video_), "the video stream") ||
            !checked(av().avcodec_parameters_from_context(audio_stream_->codecpar, audio_), "the sound stream"))
            return;

        picture_ = av().av_frame_alloc();
        sound_ = av().av_frame_alloc();
        packet_ = av().av_packet_alloc();
        if (!picture_ || !sound_ || !packet_) {
            file_.fail("out of memory");
            return;
        }
        picture_->format = video_->pix_fmt;
        picture_->width = video_->width;
        picture_->height = video_->height;
        sound_->format = audio_->sample_fmt;
        sound_->sample_rate = audio_rate;
        sound_->nb_samples = audio_->frame_size;
        if (!checked(av().av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout), "the sound") ||
            !checked(av().av_frame_get_buffer(picture_, 0), "the video's picture") ||
            !checked(av().av_frame_get_buffer(sound_, 0), "the video's sound"))
            return;

        // No stream is moved to keep times from going below 0: none does.
        format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        if (!checked(av().avformat_write_header(format_, nullptr), "the WebM header")) return;
        // Written out at once: a file that takes nothing is said at the start.
        av().avio_flush(format_->pb);
        if (file_.sync()) whole_ = size_;
    }

    void send_sound() {
        sound_->pts = sound_pts_;
        sound_pts_ += filled_;
        filled_ = 0;
        encode(audio_, audio_stream_, sound_);
    }

    // Sends `frame` (none: the encoder's end) and muxes what comes out.
    void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (!good() || !checked(av().avcodec_send_frame(codec, frame), "the encoder")) return;
        for (;;) {
            int got = av().avcodec_receive_packet(codec, packet_);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (!checked(got, "the encoder")) return;
            if (codec == audio_) {
                // Opus starts its first packet ahead by its codec delay:
                // the file's blocks hold it (WebM's CodecDelay says how
                // much a player skips), the pictures keep their times.
                packet_->pts += codec->initial_padding;
                packet_->dts += codec->initial_padding;
            }
            av().av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            if (!checked(av().av_interleaved_write_frame(format_, packet_), "the WebM muxer")) return;
        }
    }

    // Everything so far into the file: the muxer's queue, its cluster
    // closed, its buffer and ours written out. What the file then holds is
    // whole: a failed write later cuts it back to here.
    void written_out(double now) {
        if (!checked(av().av_interleaved_write_frame(format_, nullptr), "the WebM muxer") ||
            !checked(av().av_write_frame(format_, nullptr), "the WebM muxer"))
            return;
        av().avio_flush(format_->pb);
        if (!good() || !file_.sync()) return;
        whole_ = size_;
        // The muxer holds its last block of sound until the next comes:
        // what is whole leaves out one frame of it.
        kept_ = std::max<double>(0, double(sound_pts_ - audio_->frame_size - audio_->initial_padding)) / audio_rate;
        next_written_ = (std::floor(now / written_interval) + 1) * written_interval;
    }

    // Whether FFmpeg's answer `result` is no error; else the file fails
    // with why, unless a write of ours failed first (its reason stands).
    bool checked(int result, const char* what) {
        if (result >= 0) return true;
        if (file_.good()) file_.fail(std::string(what) + " failed: " + av_reason(result));
        return false;
    }

    // The muxer's writes and seeks, into the output file.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int put(void* opaque, const std::uint8_t* bytes, int size) {
#else
    static int put(void* opaque, std::uint8_t* bytes, int size) {
#endif
        auto* self = static_cast<WebmFile*>(opaque);
        std::string_view data(reinterpret_cast<const char*>(bytes), std::size_t(size));
        bool ok = self->position_ == self->size_ ? self->file_.write(data)
                                                  : self->file_.write_at(long(self->position_), data);
        self->position_ += size;
        self->size_ = std::max(self->size_, self->position_);
        return ok ? size : AVERROR(EIO);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<WebmFile*>(opaque);
        std::int64_t to;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return self->size_;
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = self->position_ + offset; break;
        case SEEK_END: to = self->size_ + offset; break;
        default: return AVERROR(EINVAL);
        }
        if (to < 0) return AVERROR(EINVAL);
        self->position_ = to;
        return to;
    }

    OutputFile file_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext *video_ = nullptr, *audio_ = nullptr;
    AVStream *video_stream_ = nullptr, *audio_stream_ = nullptr;
    AVFrame *picture_ = nullptr, *sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    int filled_ = 0;               // samples waiting in sound_
    std::int64_t sound_pts_ = 0;   // the samples sent to the encoder (filled_ more waiting)
    std::int64_t last_pts_ = -1;   // the last picture's time, in ms
    double next_key_ = 0, next_written_ = written_interval;
    std::int64_t position_ = 0, size_ = 0;  // the muxer's place in the file, and the file's length
    std::uint64_t whole_ = 0;      // the file's length when it was last whole
    double kept_ = 0;              // the seconds of sound the whole part holds
    bool ended_ = false, cut_ = false;
};

}  // namespace

std::unique_ptr<VideoFile> make_webm_file(OutputFile file) { return std::make_unique<WebmFile>(std::move(file)); }

bool webm_files_written(std::string& why) {
    why = av().error.empty() ? "" : "FFmpeg's libraries cannot be opened: " + av().error;
    return why.empty();
}

}  // namespace svc
