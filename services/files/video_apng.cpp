// The animated PNG writer: each picture's changed part a frame of its own
// (fcTL and fdAT over zlib) with its exact delay, the first the file's
// default image. Each frame is written in place of the file's IEND, the end
// after it first and the IEND's place last, and the frame count fixed
// after it, so the file is a whole animated PNG after every frame and one
// cut short by a failed write is kept at its last whole frame.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "files/video_file.h"
#include "kit/capture.h"

namespace svc {

namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void put16(std::string& out, unsigned v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

std::string chunk(const char* type, const std::string& data) {
    std::string c;
    put32(c, std::uint32_t(data.size()));
    c.append(type, 4);
    c += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    put32(c, std::uint32_t(crc));
    return c;
}

const std::string signature = "\x89PNG\r\n\x1a\n";
const std::string iend = chunk("IEND", "");

// The rows of `area` of a picture (0x00RRGGBB, `pitch` a row) as a PNG
// image's filtered scanlines, deflated. Each row takes the filter whose
// bytes are smallest in sum (None, Sub or Up), a row that repeats the one
// above it Up at once.
std::string deflated_rows(const std::uint32_t* pixels, int pitch, const Rect& area) {
    const std::size_t row_bytes = std::size_t(area.w) * 3;
    std::string raw;
    raw.reserve((row_bytes + 1) * std::size_t(area.h));
    std::vector<std::uint8_t> above(row_bytes, 0), row(row_bytes), sub(row_bytes), up(row_bytes);
    for (int y = 0; y < area.h; ++y) {
        const std::uint32_t* p = pixels + std::size_t(area.y + y) * std::size_t(pitch) + std::size_t(area.x);
        for (int x = 0; x < area.w; ++x) {
            row[std::size_t(x) * 3] = std::uint8_t(p[x] >> 16);
            row[std::size_t(x) * 3 + 1] = std::uint8_t(p[x] >> 8);
            row[std::size_t(x) * 3 + 2] = std::uint8_t(p[x]);
        }
        char filter;
        const std::vector<std::uint8_t>* chosen;
        if (y > 0 && row == above) {
            std::fill(up.begin(), up.end(), 0);
            filter = 2;
            chosen = &up;
        } else {
            auto weight = [](std::uint8_t b) { return unsigned(b < 128 ? b : 256 - b); };
            unsigned none_sum = 0, sub_sum = 0, up_sum = 0;
            for (std::size_t i = 0; i < row_bytes; ++i) {
                sub[i] = std::uint8_t(row[i] - (i >= 3 ? row[i - 3] : 0));
                up[i] = std::uint8_t(row[i] - above[i]);
                none_sum += weight(row[i]);
                sub_sum += weight(sub[i]);
                up_sum += weight(up[i]);
            }
            filter = 0;
            chosen = &row;
            if (sub_sum < none_sum) filter = 1, chosen = &sub;
            if (up_sum < std::min(none_sum, sub_sum)) filter = 2, chosen = &up;
        }
        raw += filter;
        raw.append(reinterpret_cast<const char*>(chosen->data()), row_bytes);
        std::swap(above, row);
    }
    z_stream z{};
    // A large part (a fader's whole screen) in runs alone, four times as
    // fast for a tenth more; a small one (a clock's hand) searched for its
    // best matches.
    bool large = std::size_t(area.w) * std::size_t(area.h) * 4 > std::size_t(capture_width) * capture_height;
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, large ? Z_RLE : Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(raw.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class ApngFile final : public VideoFile {
public:
    explicit ApngFile(OutputFile file) : file_(std::move(file)) {
        std::string head = header(0);
        actl_at_ = signature.size() + 25;  // after the signature and IHDR
        end_ = head.size();
        // The head is written out at once (a full disk is said at the
        // start), then its first bytes again in place: a pipe, which an
        // animated PNG cannot be written into, is refused there.
        if (file_.write(head + iend) && file_.sync()) file_.write_at(0, signature);
    }

    void picture(const VideoPicture& p) override {
        if (!file_.good() || p.width != width_ || p.height != height_) return;
        if (holding_) write_held(p.start);
        // The first frame is the default image: the whole picture.
        Rect area = frames_ == 0 && !holding_ ? Rect{0, 0, width_, height_} : p.changed;
        held_ = {deflated_rows(p.pixels, p.width, area), area};
        corner_ = p.pixels[0];
        start_ = p.start;
        holding_ = true;
    }

    // An animated PNG has no sound.
    void samples(const float*, std::size_t) override {}

    void end(double time) override {
        if (holding_ && file_.good()) write_held(time);
        holding_ = false;
    }

    bool good() const override { return file_.good(); }

    bool close() override {
        bool ok = file_.good();
        if (!ok && frames_ > 0) cut_ = file_.keep_cut(header(frames_), end_ + iend.size());
        bool closed = file_.close();
        return ok && closed;
    }

    bool cut() const override { return cut_; }
    double kept_seconds() const override { return kept_; }
    const std::string& path() const override { return file_.path(); }
    const std::string& error() const override { return file_.error(); }

private:
    struct Held {
        std::string data;  // the zlib stream of its rows
        Rect area;
    };

    // The signature, IHDR, acTL naming `frames` frames (played for ever)
    // and sRGB: what comes before the first frame.
    std::string header(std::uint32_t frames) const {
        std::string ihdr;
        put32(ihdr, std::uint32_t(width_));
        put32(ihdr, std::uint32_t(height_));
        ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filtered, not interlaced
        return signature + chunk("IHDR", ihdr) + actl(frames) + chunk("sRGB", std::string(1, '\0'));
    }

    static std::string actl(std::uint32_t frames) {
        std::string data;
        put32(data, frames);
        put32(data, 0);
        return chunk("acTL", data);
    }

    // The held picture, shown until `until`: one frame, or more where its
    // delay does not fit, the later ones a pixel long that repeat it.
    void write_held(double until) {
        double at = start_;
        bool repeat = false;
        for (;;) {
            ApngDelay delay = apng_delay(at, until);
            double to = until;
            if (!delay.fits) {
                to = at + 60;
                delay = apng_delay(at, to);
            }
            if (repeat) {
                Rect corner{0, 0, 1, 1};
                write_frame({deflated_rows(&corner_, 1, corner), corner}, delay);
            } else {
                write_frame(held_, delay);
            }
            if (!file_.good()) return;
            kept_ = to;
            if (to >= until) break;
            at = to;
            repeat = true;
        }
    }

    void write_frame(const Held& frame, ApngDelay delay) {
        std::string fctl;
        put32(fctl, sequence_++);
        put32(fctl, std::uint32_t(frame.area.w));
        put32(fctl, std::uint32_t(frame.area.h));
        put32(fctl, std::uint32_t(frame.area.x));
        put32(fctl, std::uint32_t(frame.area.y));
        put16(fctl, delay.num);
        put16(fctl, delay.den);
        fctl += std::string("\x00\x00", 2);  // nothing disposed, the pixels replaced
        std::string bytes = chunk("fcTL", fctl);
        if (frames_ == 0) {
            bytes += chunk("IDAT", frame.data);
        } else {
            std::string fdat;
            put32(fdat, sequence_++);
            fdat += frame.data;
            bytes += chunk("fdAT", fdat);
        }
        bytes += iend;
        // The end first: the IEND before it stays whole until the rest is in.
        std::size_t keep = iend.size();
        if (!file_.write_at(long(end_ + keep), std::string_view(bytes).substr(keep)) ||
            !file_.write_at(long(end_), std::string_view(bytes).substr(0, keep)))
            return;
        end_ += bytes.size() - keep;
        ++frames_;
        file_.write_at(long(actl_at_), actl(frames_));
    }

    OutputFile file_;
    int width_ = capture_width, height_ = capture_height;
    std::uint64_t actl_at_ = 0;
    std::uint64_t end_ = 0;  // where the IEND chunk starts
    std::uint32_t sequence_ = 0, frames_ = 0;
    bool holding_ = false, cut_ = false;
    Held held_;
    std::uint32_t corner_ = 0;  // the held picture's top left pixel
    double start_ = 0, kept_ = 0;
};

}  // namespace

std::unique_ptr<VideoFile> make_apng_file(OutputFile file) { return std::make_unique<ApngFile>(std::move(file)); }

}  // namespace svc
