// Rendering the speaker into a WAV on virtual time: tones on their samples,
// one voice, the beep cutting in, silence, and the desktop's level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kit/backend.h"
#include "scripted/sound_render.h"
#include "kit/settings.h"
#include "kit/speaker.h"
#include "wav_read.h"

namespace {

using testing_support::Sounding;
using testing_support::Wav;

constexpr int rate = svc::SoundRender::rate;

// Rounds to the nearest sample, so an expected position can be compared with one found in the
// file.
std::int64_t at(double seconds) { return std::llround(seconds * rate); }

// Units of a tone about `seconds` long.
int units(double seconds) { return int(seconds / svc::sound_unit); }

std::string temp_wav(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    // The folder is shared with the reference test, so file names must differ between the two as
    // well as within each.
    auto folder = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) / "sestica-render";
    std::filesystem::create_directories(folder);
    return (folder / (name + ".wav")).string();
}

// Renders what `feed` gives a SoundRender, finished at `end`, and reads it back.
template <typename Feed>
Wav render(const std::string& name, double end, Feed feed) {
    svc::SoundRender r;
    std::string path = temp_wav(name);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(r.open(path));
    feed(r);
    EXPECT_TRUE(r.finish(end));
    return testing_support::read_wav(path);
}

// Measures the pitch from the wave's crossings between two samples, so a stretch can be checked
// even where it joins other sound without a gap.
double hz_of(const Wav& w, std::int64_t from, std::int64_t to) {
    return testing_support::crossing_hz(w.samples, Sounding{std::size_t(from), std::size_t(to)}, rate);
}

TEST(SoundRender, ATonesSamplesAreItsTimesAndTheFileEndsWithTheRun) {
    // units() cuts down to whole units, so the tone may end a little before 0.7 s. The checks
    // therefore use t.end() and not 0.2 s. The tone is also given at 0.4 s, ahead of its start.
    svc::Tone t{0.5, 440, units(0.2)};
    Wav w = render("one-tone", 2.0, [&](svc::SoundRender& r) { r.sound(t, 0.4); });
    EXPECT_EQ(w.rate, rate);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    // The length comes from the finish time of 2 s and not from the tone, which is over long
    // before; the rest of the file is quiet.
    EXPECT_EQ(std::int64_t(w.samples.size()), at(2.0));
    auto heard = testing_support::soundings(w.samples);
    ASSERT_EQ(heard.size(), 1u);
    // The first sample is the wave's zero, the last the ramp's near-zero.
    EXPECT_LE(std::int64_t(heard[0].begin) - at(t.start), 1);
    // Together with the check before it, this allows the first sound on the tone's first sample or
    // one later, never earlier. The end is held to one sample in the same way.
    EXPECT_GE(std::int64_t(heard[0].begin), at(t.start));
    EXPECT_LE(at(t.end()) - std::int64_t(heard[0].end), 1);
    EXPECT_GE(at(t.end()), std::int64_t(heard[0].end));
    EXPECT_NEAR(testing_support::crossing_hz(w.samples, heard[0], rate), 440, 0.05);
}

TEST(SoundRender, PlaysAtTheDesktopsDefaultLevel) {
    Wav w = render("level", 0.6, [](svc::SoundRender& r) { r.sound({0.1, 300, units(0.4)}, 0); });
    int peak = 0;
    for (auto s : w.samples) peak = std::max(peak, std::abs(int(s)));
    // 32767 is the top of a 16-bit sample, which turns the speaker's level into the units of the
    // file.
    double level = svc::level_for_volume(svc::default_volume) * 32767;
    // A band-limited square rises a little past its level at the edges.
    EXPECT_GT(peak, level * 0.95);
    EXPECT_LT(peak, level * 1.2);
}

TEST(SoundRender, TonesOneAfterAnotherEndOnTheSampleTheirTimesGive) {
    // A music string's notes and rests, each where the one before ends.
    std::vector<svc::Tone> chain;
    double t = 0.25;
    for (int hz : {523, 0, 587, 659, 0, 698}) {
        // Each start is the previous tone's end() itself, so both round to the same sample and no
        // gap or overlap can arise between neighbours.
        chain.push_back({t, hz, 14});
        t = chain.back().end();
    }
    Wav w = render("chain", 1.0, [&](svc::SoundRender& r) {
        // The whole chain is given at 0.25 s, before any of it has sounded, so the later tones
        // have to wait in the queue for their times.
        for (const auto& tone : chain) r.sound(tone, 0.25);
    });
    for (const auto& tone : chain) {
        SCOPED_TRACE(tone.hz);
        std::int64_t a = at(tone.start), b = at(tone.end());
        if (tone.hz == 0) {
            // A rest sounds nothing but the ramps' last samples around it.
            for (std::int64_t i = a + 2; i + 2 < b; ++i) ASSERT_EQ(w.samples[std::size_t(i)], 0) << i;
        } else {
            EXPECT_NEAR(hz_of(w, a, b), tone.hz, 0.5);
        }
    }
    auto heard = testing_support::soundings(w.samples, 20);
    // Four notes make three soundings: 587 and 659 have no rest between them and run together,
    // while the two rests set 523 and 698 apart.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_GE(at(chain.back().end()), std::int64_t(heard.back().end));
    EXPECT_LE(at(chain.back().end()) - std::int64_t(heard.back().end), 1);
}

TEST(SoundRender, OneVoiceATonePlacedWhileAnotherSoundsFollowsIt) {
    svc::Tone first{0.1, 440, units(0.3)}, second{0.2, 660, units(0.2)};
    Wav w = render("one-voice", 1.0, [&](svc::SoundRender& r) {
        r.sound(first, 0.1);
        r.sound(second, 0.15);
    });
    // The second tone asks for 0.2 s but can only start when the first ends, near 0.4 s. Its
    // length in samples is taken from its own times and then laid after that end.
    std::int64_t end = at(first.end()), length = at(second.end()) - at(second.start);
    EXPECT_NEAR(hz_of(w, at(0.1), end), 440, 0.05) << "the first plays out whole";
    EXPECT_NEAR(hz_of(w, end, end + length), 660, 0.05) << "the second follows it";
    auto heard = testing_support::soundings(w.samples);
    // One sounding means that the second tone joined the first without a silent gap.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(double(heard[0].end), double(end + length), 1.0) << "keeping its length";
}

TEST(SoundRender, TheBeepCutsInAndTheToneGoesOnInItsPlace) {
    svc::Tone tone{0, 440, units(1.0)};
    Wav w = render("beep", 1.5, [&](svc::SoundRender& r) {
        r.sound(tone, 0);
        r.beep(0.3);
    });
    EXPECT_NEAR(hz_of(w, 0, at(0.3)), 440, 0.05);
    EXPECT_NEAR(hz_of(w, at(0.3), at(0.4)), 896, 0.1);
    // The tone is back on its pitch from 0.4 s and isn't pushed later. It loses the tenth of a
    // second under the beep, so its end stays near 1 s.
    EXPECT_NEAR(hz_of(w, at(0.4), at(tone.end())), 440, 0.05);
    auto heard = testing_support::soundings(w.samples);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(double(heard[0].end), double(at(tone.end())), 1.0) << "the tone still ends where it did";
}

// As the sound card's speaker plays them: a beep given while one sounds
// lengthens it to a tenth of a second from then, and one given with it
// adds nothing.
TEST(SoundRender, ABeepGivenWhileOneSoundsLengthensItAndTonesAfterItKeepTheirPlace) {
    svc::Tone later{0.5, 523, units(0.1)};
    Wav w = render("beeps", 1.0, [&](svc::SoundRender& r) {
        r.beep(0.1);
        r.beep(0.1);
        r.beep(0.15);
        r.sound(later, 0.15);
    });
    auto heard = testing_support::soundings(w.samples);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(double(heard[0].begin), double(at(0.1)), 1.0);
    EXPECT_NEAR(double(heard[0].end), double(at(0.25)), 1.0);
    EXPECT_NEAR(hz_of(w, at(0.2), at(0.25)), 896, 0.1);
    EXPECT_NEAR(double(heard[1].begin), double(at(0.5)), 1.0);
    EXPECT_NEAR(testing_support::crossing_hz(w.samples, heard[1], rate), 523, 0.1);
}

// However a run ends, nothing queued sounds past its end: a run stopped
// while a tune and a beep wait ends with the ramp of what sounds.
TEST(SoundRender, TheEndSilencesWhatIsQueued) {
    Wav w = render("end-with-queue", 0.3, [](svc::SoundRender& r) {
        r.sound({0, 440, units(1.0)}, 0);
        r.sound({1.0, 660, units(0.5)}, 0);
        r.beep(0.2);
        r.beep(0.25);
    });
    svc::Speaker ramp_of(rate, 0.2f);
    EXPECT_GE(std::int64_t(w.samples.size()), at(0.3));
    EXPECT_LE(std::int64_t(w.samples.size()), at(0.3) + ramp_of.ramp()) << "nothing after the end but the ramp";
}

TEST(SoundRender, SilenceEndsTheToneWithinARampAndDropsWhatWaits) {
    Wav w = render("silence", 0.5, [](svc::SoundRender& r) {
        r.sound({0, 440, units(1.0)}, 0);
        r.sound({1.0, 660, units(0.5)}, 0);
        r.silence(0.5);
    });
    // Built only to ask how many samples the ramp takes at this rate.
    svc::Speaker ramp_of(rate, 0.2f);
    // The file runs past its finish time by just the ramp. Had the silence left the second tone
    // waiting, finish() would have gone on to about 1.5 s.
    EXPECT_EQ(std::int64_t(w.samples.size()), at(0.5) + ramp_of.ramp()) << "the ramp's tail, and nothing queued";
    auto heard = testing_support::soundings(w.samples);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(testing_support::crossing_hz(w.samples, heard[0], rate), 440, 0.05);
}

TEST(SoundRender, RefusesAFileItCannotWrite) {
    svc::SoundRender r;
    // temp_wav creates only its own folder, so the folders inside this name don't exist and
    // opening has to report failure instead of making them.
    EXPECT_FALSE(r.open(temp_wav("no/such/folder/x")));
}

}  // namespace

namespace {

// A rendering that outgrows its file stops at the last sample it holds,
// whether a tone or only time passing takes it there: the file is kept
// whole to that sample, and the run is told (good() false) at its next wait.
TEST(SoundRender, OutgrowingTheFileStopsAtItsLastSampleAndKeepsIt) {
    for (bool sounding : {false, true}) {
        // The argument is the most samples the file may hold, which brings the limit within reach
        // without a huge file.
        svc::SoundRender r(1000);
        std::string path = temp_wav(sounding ? "outgrown-tone" : "outgrown-quiet");
        ASSERT_TRUE(r.open(path));
        if (sounding) r.sound({0.001, 440, units(0.5)}, 0);
        // Half the limit, so the run must still be good. The call with 1.0 further down asks for a
        // full second, far more than 1000 samples.
        r.check_room(500.0 / rate);
        EXPECT_TRUE(r.good()) << "it rendered before it had to";
        r.check_room(1.0);
        EXPECT_FALSE(r.good());
        // finish() reports the cut as a failure although the file is closed and readable, so
        // callers need cut() and kept_seconds() to tell this from a file that was lost.
        EXPECT_FALSE(r.finish(1.0));
        EXPECT_TRUE(r.cut());
        EXPECT_DOUBLE_EQ(r.kept_seconds(), 1000.0 / rate);
        // The message rounds the kept time to thousandths of a second, while kept_seconds() gives
        // it exactly.
        EXPECT_EQ(r.error(), "the file is full at 0.021 s");
        Wav w = testing_support::read_wav(path);
        EXPECT_EQ(w.samples.size(), 1000u);
        // The tone starts at 0.001 s and would last half a second, so part of it must be in the
        // samples kept before the cut.
        if (sounding) {
            EXPECT_FALSE(testing_support::soundings(w.samples).empty());
        }
    }
}

}  // namespace
