// Rendering a scripted run's speaker: the one-voice timeline, fed to the
// synthesiser and streamed into the WAV file as virtual time passes.
#include "scripted/sound_render.h"

#include <algorithm>
#include <cmath>

#include "files/safe_file.h"
#include "kit/settings.h"

namespace svc {

namespace {

// The BIOS's short beep, as the desktop sounds it.
constexpr int beep_hz = 896;
constexpr std::int64_t beep_samples = SoundRender::rate / 10;

}  // namespace

SoundRender::SoundRender(std::uint64_t most) : speaker_(rate, level_for_volume(default_volume)), most_(most) {}

bool SoundRender::open(const std::string& path) { return out_.open(open_trace(path, "the sound file"), rate, most_); }

std::int64_t SoundRender::sample(double t) { return std::llround(t * rate); }

void SoundRender::check_room(double now) {
    if (out_.good() && sample(now) > std::int64_t(std::min<std::uint64_t>(most_, wav_most_samples))) advance(sample(now));
}

void SoundRender::sound(const Tone& tone, double now) {
    advance(sample(now));
    std::int64_t start = sample(tone.start), end = sample(tone.end());
    std::int64_t begin = std::max({start, voice_end_, speaker_.position()});
    end += begin - start;
    voice_end_ = end;
    if (tone.hz > 0) place({begin, end, tone.hz});
}

void SoundRender::beep(double now) {
    std::int64_t at = sample(now);
    advance(at);
    // A beep given while one sounds follows it.
    if (!beeps_.empty()) at = std::max(at, beeps_.back().end);
    Piece b{at, at + beep_samples, beep_hz, true};
    if (at == speaker_.position()) {
        // What sounds now ends within a ramp; the rest of it sounds after
        // the beep.
        speaker_.silence();
        for (const Piece& p : handed_)
            if (p.end > b.end) insert({b.end, p.end, p.hz});
        handed_.clear();
    }
    queue_beep(b);
}

// No tone's part waits under a beep that has not ended, and each beep
// starts where the one before ends (or now, with none before), so the parts
// the new beep holds are those that start inside it: each is taken out,
// and what of it outlasts the beep goes on after it.
void SoundRender::queue_beep(const Piece& b) {
    auto by_start = [](const Piece& p, std::int64_t s) { return p.start < s; };
    auto first = std::lower_bound(pending_.begin(), pending_.end(), b.start, by_start);
    auto last = std::lower_bound(first, pending_.end(), b.end, by_start);
    std::vector<Piece> after;
    for (auto it = first; it != last; ++it)
        if (it->end > b.end) after.push_back({b.end, it->end, it->hz});
    auto at = pending_.erase(first, last);
    pending_.insert(at, after.begin(), after.end());
    at = std::lower_bound(pending_.begin(), pending_.end(), b.start, by_start);
    // Beeps that follow each other wait as one piece.
    if (at != pending_.begin() && std::prev(at)->beep && std::prev(at)->end == b.start) {
        std::prev(at)->end = b.end;
        ++std::prev(at)->beeps;
    } else {
        pending_.insert(at, b);
    }
    if (!beeps_.empty() && beeps_.back().end == b.start)
        beeps_.back().end = b.end;
    else
        beeps_.push_back({b.start, b.end});
}

void SoundRender::silence(double now) {
    advance(sample(now));
    speaker_.silence();
    pending_.clear();
    handed_.clear();
    beeps_.clear();
    voice_end_ = 0;
}

bool SoundRender::finish(double now) {
    // A file that failed takes nothing more: what reached it is kept.
    if (out_.good()) {
        std::int64_t last = sample(now);
        for (const Piece& p : pending_) last = std::max(last, p.end);
        for (const Piece& p : handed_) last = std::max(last, p.end);
        // A tone cut by silence() still has its ramp to run.
        if (!speaker_.idle()) last = std::max(last, speaker_.position() + speaker_.ramp());
        advance(last);
    }
    return out_.close();
}

void SoundRender::advance(std::int64_t to) {
    while (!pending_.empty() && pending_.front().start < to) {
        Piece& front = pending_.front();
        Piece p = front;
        if (front.beeps > 1) {
            // The first of the beeps that follow each other.
            p.end = p.start + beep_samples;
            p.beeps = 1;
            front.start = p.end;
            --front.beeps;
        } else {
            pending_.pop_front();
        }
        render(p.start - speaker_.position());
        speaker_.play(p.start, p.end - p.start, wave(p.hz));
        std::int64_t at = speaker_.position();
        std::erase_if(handed_, [at](const Piece& h) { return h.end <= at; });
        handed_.push_back(p);
    }
    render(to - speaker_.position());
    std::int64_t at = speaker_.position();
    std::erase_if(handed_, [at](const Piece& p) { return p.end <= at; });
    while (!beeps_.empty() && beeps_.front().end <= at) beeps_.pop_front();
}

void SoundRender::render(std::int64_t count) {
    float block[4096];
    while (count > 0) {
        int n = int(std::min<std::int64_t>(count, std::size(block)));
        speaker_.render(block, n);
        out_.append(block, std::size_t(n));
        count -= n;
    }
}

// The beeps are in time order and none overlaps another: those that reach
// into the piece are found by their ends.
void SoundRender::place(Piece piece) {
    auto b = std::upper_bound(beeps_.begin(), beeps_.end(), piece.start,
                              [](std::int64_t s, const Span& span) { return s < span.end; });
    for (; b != beeps_.end() && b->start < piece.end; ++b) {
        if (piece.start < b->start) insert({piece.start, b->start, piece.hz});
        piece.start = b->end;
        if (piece.start >= piece.end) return;
    }
    insert(piece);
}

void SoundRender::insert(const Piece& piece) {
    auto at = std::upper_bound(pending_.begin(), pending_.end(), piece.start,
                               [](std::int64_t s, const Piece& p) { return s < p.start; });
    pending_.insert(at, piece);
}

std::shared_ptr<const SquareTable> SoundRender::wave(int hz) {
    auto& w = waves_[hz];
    if (!w) w = std::make_shared<const SquareTable>(hz, rate);
    return w;
}

}  // namespace svc
