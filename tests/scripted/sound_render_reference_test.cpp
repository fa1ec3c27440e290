// The speaker's rendering against a plain reference: the same calls give
// the same WAV, byte for byte. The reference places every waiting piece
// again at each beep and keeps each beep and each lengthening of one on its
// own, as the rule reads;
// SoundRender cuts only the tones under the new beep and keeps beeps that
// follow each other as one piece, so a flood of beeps costs in proportion
// to its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "files/safe_file.h"
#include "files/wav_stream.h"
#include "kit/backend.h"
#include "kit/settings.h"
#include "kit/speaker.h"
#include "scripted/sound_render.h"
#include "file_text.h"

namespace {

// Taken from SoundRender so that both renderers round times onto the same samples.
constexpr int rate = svc::SoundRender::rate;
constexpr int beep_hz = 896;
constexpr std::int64_t beep_samples = rate / 10;

// The one-voice rule, plainly.
class ReferenceRender {
public:
    // The level must be the one SoundRender plays at, since the files are compared byte for byte.
    ReferenceRender() : speaker_(rate, svc::level_for_volume(svc::default_volume)) {}

    bool open(const std::string& path) { return out_.open(svc::open_trace(path, "the reference"), rate); }

    void sound(const svc::Tone& tone, double now) {
        advance(sample(now));
        std::int64_t start = sample(tone.start), end = sample(tone.end());
        // A tone begins at its own start, at the end of the tone before it or at the first sample
        // not yet rendered, whichever is latest. The end moves by the same amount, so the length
        // is kept: samples 100 to 200 asked for while the voice is taken until 150 become 150 to
        // 250.
        std::int64_t begin = std::max({start, voice_end_, speaker_.position()});
        end += begin - start;
        voice_end_ = end;
        // A rest has hz 0 and places no piece, but it has already moved voice_end_, so the next
        // tone still waits for it.
        if (tone.hz > 0) place({begin, end, tone.hz});
    }

    void beep(double now) {
        std::int64_t at = sample(now);
        advance(at);
        std::int64_t end = at + beep_samples;
        // A beep given while one sounds lengthens it to its own end: the
        // part past the sounding one's is a beep of its own from there.
        bool lengthens = !beeps_.empty() && beeps_.back().end >= at;
        if (lengthens) {
            if (end <= beeps_.back().end) return;
            at = beeps_.back().end;
        }
        Piece b{at, end, beep_hz, true};
        if (!lengthens && at == speaker_.position()) {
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

    void silence(double now) {
        advance(sample(now));
        speaker_.silence();
        pending_.clear();
        handed_.clear();
        beeps_.clear();
        // Frees the voice, so a tone given after a silence doesn't wait for the ones dropped.
        voice_end_ = 0;
    }

    // The end silences what sounds and drops what waits.
    bool finish(double now) {
        silence(now);
        if (!speaker_.idle()) advance(speaker_.position() + speaker_.ramp());
        return out_.close();
    }

private:
    // Runs from start up to but not including end, in samples, so pieces that touch share no
    // sample.
    struct Piece {
        std::int64_t start, end;
        int hz;
        bool beep = false;
    };
    // Start and end are each rounded from their time instead of adding up rounded lengths, so a
    // long chain of tones doesn't drift.
    static std::int64_t sample(double t) { return std::llround(t * rate); }

    void advance(std::int64_t to) {
        // A piece that starts exactly at `to` stays waiting, so a beep given at that very moment
        // can still take its place.
        while (!pending_.empty() && pending_.front().start < to) {
            Piece p = pending_.front();
            pending_.erase(pending_.begin());
            render(p.start - speaker_.position());
            speaker_.play(p.start, p.end - p.start, wave(p.hz));
            handed_.push_back(p);
        }
        render(to - speaker_.position());
        std::int64_t at = speaker_.position();
        // beep() relies on this clean-up: it takes the last entry of beeps_ as unfinished and
        // whatever is left in handed_ as still sounding.
        std::erase_if(handed_, [at](const Piece& p) { return p.end <= at; });
        std::erase_if(beeps_, [at](const Piece& p) { return p.end <= at; });
    }

    void render(std::int64_t count) {
        float block[4096];
        // A count of zero or less renders nothing, so advancing to a moment already reached is
        // harmless.
        while (count > 0) {
            int n = int(std::min<std::int64_t>(count, std::size(block)));
            speaker_.render(block, n);
            out_.append(block, std::size_t(n));
            count -= n;
        }
    }

    void place(Piece piece) {
        // Needs beeps_ in order of time, which holds because each beep starts no earlier than the
        // last one ends. A tone from 0 to 1000 with a beep from 300 to 400 becomes 0 to 300 and
        // 400 to 1000. The covered part is lost, not delayed, and a tone wholly under beeps
        // vanishes.
        for (const Piece& b : beeps_) {
            if (b.end <= piece.start || b.start >= piece.end) continue;
            if (piece.start < b.start) insert({piece.start, b.start, piece.hz});
            piece.start = b.end;
            if (piece.start >= piece.end) return;
        }
        insert(piece);
    }

    void insert(const Piece& piece) {
        // Keeps pending_ sorted by start, as advance() only looks at its front. A piece with an
        // equal start goes after those already there.
        auto at = std::upper_bound(pending_.begin(), pending_.end(), piece.start,
                                   [](std::int64_t s, const Piece& p) { return s < p.start; });
        pending_.insert(at, piece);
    }

    std::shared_ptr<const svc::SquareTable> wave(int hz) {
        auto& w = waves_[hz];
        if (!w) w = std::make_shared<const svc::SquareTable>(hz, rate);
        return w;
    }

    svc::Speaker speaker_;
    svc::WavStream out_;
    // Pieces wait in pending_ and move to handed_ once the speaker has them. beeps_ holds a second
    // copy of each unfinished beep, whichever of the two it is in.
    std::vector<Piece> pending_, handed_, beeps_;
    std::int64_t voice_end_ = 0;
    std::map<int, std::shared_ptr<const svc::SquareTable>> waves_;
};

std::string temp_wav(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    auto folder = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) / "sestica-render";
    std::filesystem::create_directories(folder);
    return (folder / (name + ".wav")).string();
}

using testing_support::slurp;

// One call of the backend, at virtual time `now`.
struct Call {
    // Only a sound call has a meaningful tone; the other kinds leave it at its default.
    enum Kind { sound, beep, silence } kind;
    double now;
    svc::Tone tone{};
};

// A run's calls as the services make them: tones one after another (a
// music string, now and then after a pause), beeps alone and in floods of
// up to 40 at one moment (a full keyboard buffer typed into), a silence now
// and then; time moving on between.
std::vector<Call> calls_of(unsigned seed) {
    // The standard fixes the numbers this generator gives, and they are reduced with % instead of
    // a library distribution, so the seed in a failure message is enough to repeat the run.
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    std::vector<Call> calls;
    double now = 0, voice = 0;
    for (int i = 0; i < 400; ++i) {
        now += chance(30) ? 0 : double(random() % 200) / 1000;
        // Of the 400 steps about 55 in 100 are tones, 40 are beeps or floods and the remaining 4
        // or 5 are silences.
        if (chance(55)) {
            double start = std::max(now, voice);
            // May fall before the end of the previous tone, which puts the one-voice rule to work,
            // or after it, which leaves a gap.
            if (chance(20)) start = now + double(random() % 300) / 1000;
            int hz = chance(15) ? 0 : 100 + int(random() % 2000);
            svc::Tone t{start, hz, 1 + int(random() % 120)};
            voice = t.end();
            calls.push_back({Call::sound, now, t});
        } else if (chance(90)) {
            int flood = chance(20) ? 1 + int(random() % 40) : 1;
            for (int k = 0; k < flood; ++k) calls.push_back({Call::beep, now});
        } else {
            calls.push_back({Call::silence, now});
            voice = now;
        }
    }
    return calls;
}

TEST(SoundRenderReference, EveryRunOfCallsGivesTheReferencesFile) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::vector<Call> calls = calls_of(seed);
        svc::SoundRender fast;
        ReferenceRender plain;
        std::string fast_path = temp_wav("fast-" + std::to_string(seed)), plain_path = temp_wav("plain-" + std::to_string(seed));
        ASSERT_TRUE(fast.open(fast_path));
        ASSERT_TRUE(plain.open(plain_path));
        double end = 0;
        for (const Call& c : calls) {
            switch (c.kind) {
            case Call::sound:
                fast.sound(c.tone, c.now);
                plain.sound(c.tone, c.now);
                break;
            case Call::beep:
                fast.beep(c.now);
                plain.beep(c.now);
                break;
            case Call::silence:
                fast.silence(c.now);
                plain.silence(c.now);
                break;
            }
            end = c.now;
        }
        ASSERT_TRUE(fast.finish(end + 0.5));
        ASSERT_TRUE(plain.finish(end + 0.5));
        std::string a = slurp(fast_path), b = slurp(plain_path);
        // A WAV header takes 44 bytes, so this makes sure there are samples to compare and two
        // empty files can't pass as equal.
        ASSERT_GT(b.size(), 44u) << "seed " << seed;
        ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
        // Compared inside EXPECT_TRUE so that a difference doesn't print two whole WAV files.
        EXPECT_TRUE(a == b) << "seed " << seed << ": the WAVs differ";
    }
}

}  // namespace
