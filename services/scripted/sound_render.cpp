// Rendering a scripted run's speaker: the one-voice timeline, fed to the
// synthesiser and streamed into the WAV file as virtual time passes.
#include "scripted/sound_render.h"

#include <algorithm>
#include <cmath>

#include "kit/settings.h"

namespace svc {

SoundRender::SoundRender() : speaker_(rate, level_for_volume(default_volume)), waves_(rate) {}

bool SoundRender::open(const std::string& path) { return out_.open(open_trace(path), rate); }

std::int64_t SoundRender::sample(double t) { return std::llround(t * rate); }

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
    Piece b{at, at + beep_samples(rate), beep_hz, true};
    if (at == speaker_.position()) {
        // What sounds now ends within a ramp; the rest of it sounds after
        // the beep.
        speaker_.silence();
        for (const Piece& p : handed_)
            if (p.end > b.end) insert({b.end, p.end, p.hz});
        handed_.clear();
    }
    std::vector<Piece> queued;
    queued.swap(pending_);
    beeps_.push_back(b);
    for (const Piece& p : queued) p.beep ? insert(p) : place(p);
    insert(b);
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
    std::int64_t last = sample(now);
    for (const auto* list : {&pending_, &handed_})
        for (const Piece& p : *list) last = std::max(last, p.end);
    // A tone cut by silence() still has its ramp to run.
    if (!speaker_.idle()) last = std::max(last, speaker_.position() + speaker_.ramp());
    advance(last);
    return out_.close();
}

void SoundRender::advance(std::int64_t to) {
    while (!pending_.empty() && pending_.front().start < to) {
        Piece p = pending_.front();
        pending_.erase(pending_.begin());
        render(p.start - speaker_.position());
        speaker_.play(p.start, p.end - p.start, waves_.wave(p.hz));
        handed_.push_back(p);
    }
    render(to - speaker_.position());
    std::int64_t at = speaker_.position();
    std::erase_if(handed_, [at](const Piece& p) { return p.end <= at; });
    std::erase_if(beeps_, [at](const Piece& p) { return p.end <= at; });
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

void SoundRender::place(Piece piece) {
    for (const Piece& b : beeps_) {
        if (b.end <= piece.start || b.start >= piece.end) continue;
        if (piece.start < b.start) insert({piece.start, b.start, piece.hz});
        piece.start = b.end;
        if (piece.start >= piece.end) return;
    }
    insert(piece);
}

void SoundRender::insert(const Piece& piece) {
    auto at = std::upper_bound(pending_.begin(), pending_.end(), piece.start,
                               [](std::int64_t s, const Piece& p) { return s < p.start; });
    pending_.insert(at, piece);
}

}  // namespace svc
