// The speaker's own timeline: one voice, fed to the synthesiser and handed
// on as time passes.
#include "kit/speaker_render.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "kit/settings.h"

namespace svc {

// Turns tones and beeps, given in seconds, into one stream of samples for the sink. sound() and
// beep() queue pieces in pending_, sorted by start; advance_to() hands each to the speaker when
// its start is reached and keeps it in handed_ until it ends, so that a beep can requeue what it
// interrupts. The calls taking a time first render up to it, so times should not run backwards.
SpeakerRender::SpeakerRender(Sink sink)
    : sink_(std::move(sink)), speaker_(rate, level_for_volume(default_volume)), waves_(rate) {}

std::int64_t SpeakerRender::sample(double t) { return std::llround(t * rate); }

void SpeakerRender::sound(const Tone& tone, double now) {
    advance_to(sample(now));
    std::int64_t start = sample(tone.start), end = sample(tone.end());
    // A tone that would overlap the voice is moved whole: 4800..9600 with voice_end_ at 7200
    // becomes 7200..12000. A rest moves voice_end_ too but queues no piece.
    std::int64_t begin = std::max({start, voice_end_, speaker_.position()});
    end += begin - start;
    voice_end_ = end;
    if (tone.hz > 0) place({begin, end, tone.hz});
}

void SpeakerRender::beep(double now) {
    std::int64_t at = sample(now);
    advance_to(at);
    // A beep given while one sounds follows it.
    if (!beeps_.empty()) at = std::max(at, beeps_.back().end);
    Piece b{at, at + beep_samples(rate), beep_hz, true};
    if (at == speaker_.position()) {
        // What sounds now ends within a ramp; the rest of it sounds after
        // the beep.
        speaker_.silence();
        // A tone 40000..60000 hit by a beep at 48000 (ending at 52800) comes back as 52800..60000.
        for (const Piece& p : handed_)
            if (p.end > b.end) insert({b.end, p.end, p.hz});
        handed_.clear();
    }
    std::vector<Piece> queued;
    queued.swap(pending_);
    beeps_.push_back(b);
    // The new beep is already in beeps_, so place() cuts the tones around it. Queued beeps skip
    // place(), where their own entries in beeps_ would swallow them.
    for (const Piece& p : queued) p.beep ? insert(p) : place(p);
    insert(b);
}

void SpeakerRender::silence(double now) {
    advance_to(sample(now));
    speaker_.silence();
    pending_.clear();
    handed_.clear();
    beeps_.clear();
    // Otherwise the next tone would wait for the end of tones just dropped.
    voice_end_ = 0;
}

void SpeakerRender::advance(double now) { advance_to(sample(now)); }

// Runs to the latest end among the queued and sounding pieces; a closing rest has no piece and
// adds no samples.
void SpeakerRender::finish(double now) {
    std::int64_t last = sample(now);
    for (const auto* list : {&pending_, &handed_})
        for (const Piece& p : *list) last = std::max(last, p.end);
    // A tone cut by silence() still has its ramp to run.
    if (!speaker_.idle()) last = std::max(last, speaker_.position() + speaker_.ramp());
    advance_to(last);
}

void SpeakerRender::advance_to(std::int64_t to) {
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

void SpeakerRender::render(std::int64_t count) {
    float block[4096];
    while (count > 0) {
        int n = int(std::min<std::int64_t>(count, std::size(block)));
        speaker_.render(block, n);
        sink_(block, std::size_t(n));
        count -= n;
    }
}

void SpeakerRender::place(Piece piece) {
    for (const Piece& b : beeps_) {
        if (b.end <= piece.start || b.start >= piece.end) continue;
        if (piece.start < b.start) insert({piece.start, b.start, piece.hz});
        // Going on past each beep relies on beeps_ being in time order: 0..100 around a beep
        // 40..60 gives 0..40 and 60..100.
        piece.start = b.end;
        if (piece.start >= piece.end) return;
    }
    insert(piece);
}

void SpeakerRender::insert(const Piece& piece) {
    // Pieces with equal starts keep the order they were inserted in.
    auto at = std::upper_bound(pending_.begin(), pending_.end(), piece.start,
                               [](std::int64_t s, const Piece& p) { return s < p.start; });
    pending_.insert(at, piece);
}

}  // namespace svc
