// The speaker's one voice fed ahead of a device that lets samples be
// replaced (the page's audio worklet): whatever the device was handed, put
// together as it puts it (each segment in place of all after its start),
// and the final samples kept for a recording, are exactly what one speaker
// rendering straight through gives, never louder than one tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/settings.h"
#include "kit/speaker.h"
#include "kit/voice_feed.h"

namespace {

using namespace svc;

constexpr int rate = 48000;
constexpr int beep_hz = 896;

// One change, made when the device would next take sample `floor_ms`: a
// note or a beep over [start_ms, start_ms + length_ms), or silence.
struct Change {
    enum Kind { note, beep, silence } kind;
    int floor_ms, start_ms = 0, length_ms = 0, hz = 0;
};

struct FeedCase {
    const char* name;
    std::vector<Change> changes;
};

void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }

std::int64_t at(int ms) { return std::int64_t(ms) * rate / 1000; }

// What the device plays: every segment put in place of all after its start.
struct Device {
    std::vector<float> heard;
    void put(const VoiceFeed::Segment& s) {
        std::size_t from = std::size_t(s.start);
        if (heard.size() < from) heard.resize(from, 0.0f);
        heard.resize(from);
        heard.insert(heard.end(), s.samples.begin(), s.samples.end());
    }
};

struct Sounds {
    std::vector<float> heard, kept, straight;
    float peak = 0;  // the loudest any one of the tones can be
};

Sounds sounds_of(const FeedCase& c, float level) {
    Sounds out;
    VoiceFeed feed(rate, level);
    Speaker straight(rate, level);
    Device device;
    auto render_to = [&](std::int64_t sample) {
        if (sample <= straight.position()) return;
        std::vector<float> part(std::size_t(sample - straight.position()));
        straight.render(part.data(), int(part.size()));
        out.straight.insert(out.straight.end(), part.begin(), part.end());
    };
    for (const Change& ch : c.changes) {
        std::int64_t floor = at(ch.floor_ms);
        feed.advance(floor, &out.kept);
        render_to(floor);
        SampleSpan span{at(ch.start_ms), at(ch.start_ms + ch.length_ms)};
        if (ch.kind == Change::silence) {
            device.put(feed.silence());
            straight.silence();
            continue;
        }
        auto wave = std::make_shared<SquareTable>(ch.hz, rate);
        out.peak = std::max(out.peak, level * wave->peak());
        if (ch.kind == Change::note) {
            device.put(feed.play(span, wave));
            straight.play(span.start, span.end - span.start, wave);
        } else {
            device.put(feed.beep(span, wave));
            straight.beep(span.start, span.end - span.start, wave);
        }
    }
    std::int64_t end = at(c.changes.back().floor_ms + 1000);
    feed.advance(end, &out.kept);
    render_to(end);
    out.heard = device.heard;
    out.heard.resize(std::size_t(end), 0.0f);
    return out;
}

class VoiceFeedCase : public testing::TestWithParam<FeedCase> {};

TEST_P(VoiceFeedCase, TheDeviceHearsAndTheRecordingKeepsWhatOneSpeakerRenders) {
    Sounds s = sounds_of(GetParam(), level_for_volume(default_volume));
    ASSERT_EQ(s.heard.size(), s.straight.size());
    for (std::size_t i = 0; i < s.straight.size(); ++i) {
        ASSERT_EQ(s.heard[i], s.straight[i]) << "heard at sample " << i;
        ASSERT_EQ(s.kept[i], s.straight[i]) << "kept at sample " << i;
    }
    EXPECT_TRUE(std::any_of(s.straight.begin(), s.straight.end(), [](float v) { return v != 0; }));
}

TEST_P(VoiceFeedCase, NeverLouderThanOneTone) {
    for (int volume : {25, 100}) {
        Sounds s = sounds_of(GetParam(), level_for_volume(volume));
        float loudest = 0;
        for (float v : s.heard) loudest = std::max(loudest, std::fabs(v));
        EXPECT_LE(loudest, s.peak * 1.0001f) << "volume " << volume;
    }
}

using C = Change;

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceFeedCase,
    testing::Values(
        FeedCase{"one_note", {{C::note, 10, 20, 100, 523}}},
        // A tune queued at once: each note after the one before.
        FeedCase{"a_chain_queued_ahead",
                 {{C::note, 0, 10, 36, 523}, {C::note, 0, 46, 36, 587}, {C::note, 0, 82, 36, 659}}},
        FeedCase{"beep_over_a_note", {{C::note, 0, 0, 300, 523}, {C::beep, 100, 100, 100, beep_hz}}},
        // A full key buffer flooded: each beep lengthens the one sounding.
        FeedCase{"beeps_on_beeps",
                 {{C::beep, 0, 0, 100, beep_hz}, {C::beep, 3, 3, 100, beep_hz}, {C::beep, 5, 5, 100, beep_hz},
                  {C::beep, 60, 60, 100, beep_hz}, {C::beep, 100, 100, 100, beep_hz}}},
        FeedCase{"a_beep_right_at_the_end_of_one", {{C::beep, 0, 0, 100, beep_hz}, {C::beep, 50, 100, 100, beep_hz}}},
        FeedCase{"note_starting_under_a_beep", {{C::beep, 0, 0, 100, beep_hz}, {C::note, 40, 40, 200, 523}}},
        FeedCase{"note_placed_over_the_last", {{C::note, 0, 0, 200, 523}, {C::note, 100, 100, 200, 659}}},
        // Ahead of the device: the note cut ramps down before the new one.
        FeedCase{"note_placed_ahead_over_the_last", {{C::note, 0, 0, 200, 523}, {C::note, 50, 100, 200, 659}}},
        FeedCase{"notes_beeps_and_a_follower",
                 {{C::note, 0, 0, 100, 523}, {C::beep, 50, 50, 100, beep_hz}, {C::beep, 90, 90, 100, beep_hz},
                  {C::note, 90, 100, 200, 659}}},
        FeedCase{"silence_cuts_what_sounds_and_waits",
                 {{C::note, 0, 0, 300, 523}, {C::note, 0, 300, 300, 587}, {C::beep, 50, 50, 100, beep_hz},
                  {C::silence, 120}, {C::note, 400, 400, 100, 659}}},
        FeedCase{"after_a_long_quiet", {{C::note, 0, 0, 50, 523}, {C::note, 60000, 60000, 50, 587}}}),
    [](const testing::TestParamInfo<FeedCase>& i) { return std::string(i.param.name); });

TEST(VoiceFeed, ASilentFeedMovesOnWithoutRendering) {
    // Hours of nothing cost nothing when no one records them.
    VoiceFeed feed(rate, 0.2f);
    feed.advance(std::int64_t(rate) * 3600 * 24);
    EXPECT_EQ(feed.position(), std::int64_t(rate) * 3600 * 24);
    VoiceFeed::Segment s = feed.play({feed.position() + 10, feed.position() + 490},
                                     std::make_shared<SquareTable>(523, rate));
    EXPECT_EQ(s.start, feed.position() + 10);
    EXPECT_EQ(s.samples.size(), 480u);
}

}  // namespace
