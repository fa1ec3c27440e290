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

void SpeakerRender::sound_rest(const Tone& tone, double from) {
    std::int64_t at = sample(from);
    advance_to(at);
    std::int64_t start = std::max({sample(tone.start), at, speaker_.position()}), end = sample(tone.end());
    if (end <= start) return;
    voice_end_ = std::max(voice_end_, end);
    if (tone.hz > 0) place({start, end, tone.hz});
}

void SpeakerRender::beep(double now) {
    std::int64_t at = sample(now);
    advance_to(at);
    std::int64_t end = at + beep_samples(rate);
    // A beep given while one sounds lengthens it to a tenth of a second
    // from now, as a sound card's speaker does (Speaker::beep): the part
    // past the sounding one's end is queued right after it.
    if (!beeps_.empty() && beeps_.back().end >= at) {
        if (end > beeps_.back().end) queue_beep({beeps_.back().end, end, beep_hz, true});
        return;
    }
    Piece b{at, end, beep_hz, true};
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
// starts where the one before ends (its lengthening) or after it, so the parts
// the new beep holds are those that start inside it: each is taken out,
// and what of it outlasts the beep goes on after it.
void SpeakerRender::queue_beep(const Piece& b) {
    auto by_start = [](const Piece& p, std::int64_t s) { return p.start < s; };
    auto first = std::lower_bound(pending_.begin(), pending_.end(), b.start, by_start);
    auto last = std::lower_bound(first, pending_.end(), b.end, by_start);
    std::vector<Piece> after;
    for (auto it = first; it != last; ++it)
        if (it->end > b.end) after.push_back({b.end, it->end, it->hz});
    auto at = pending_.erase(first, last);
    pending_.insert(at, after.begin(), after.end());
    at = std::lower_bound(pending_.begin(), pending_.end(), b.start, by_start);
    pending_.insert(at, b);
    if (!beeps_.empty() && beeps_.back().end == b.start)
        beeps_.back().end = b.end;
    else
        beeps_.push_back({b.start, b.end});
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

void SpeakerRender::finish(double now) {
    // The run's end silences the speaker however the run ended: nothing
    // queued sounds after it, and what sounds stops within its ramp.
    silence(now);
    if (!speaker_.idle()) advance_to(speaker_.position() + speaker_.ramp());
}

void SpeakerRender::advance_to(std::int64_t to) {
    while (!pending_.empty() && pending_.front().start < to) {
        Piece p = pending_.front();
        pending_.pop_front();
        render(p.start - speaker_.position());
        speaker_.play(p.start, p.end - p.start, waves_.wave(p.hz));
        std::int64_t at = speaker_.position();
        std::erase_if(handed_, [at](const Piece& h) { return h.end <= at; });
        handed_.push_back(p);
    }
    render(to - speaker_.position());
    std::int64_t at = speaker_.position();
    std::erase_if(handed_, [at](const Piece& p) { return p.end <= at; });
    while (!beeps_.empty() && beeps_.front().end <= at) beeps_.pop_front();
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

// The beeps are in time order and none overlaps another: those that reach
// into the piece are found by their ends.
void SpeakerRender::place(Piece piece) {
    auto b = std::upper_bound(beeps_.begin(), beeps_.end(), piece.start,
                              [](std::int64_t s, const Span& span) { return s < span.end; });
    for (; b != beeps_.end() && b->start < piece.end; ++b) {
        if (piece.start < b->start) insert({piece.start, b->start, piece.hz});
        piece.start = b->end;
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
