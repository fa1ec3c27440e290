// The tone placement: the speaker's entries on a sound device's timeline of
// samples, by their times against its audio clock, chains summed unrounded.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kit/tone_placement.h"

namespace {

using namespace svc;

constexpr int rate = 48000;

// At 48000 Hz a sound unit is 123.58 samples. Times in milliseconds.
struct PlacementStep {
    enum What { anchor, tone, chained, beep, break_chain } what;
    double at_ms = 0;            // anchor: the time its sample is heard; tone: its start
    std::int64_t sample = 0;     // anchor: the sample; tone, chained, beep: the floor
    int units = 0;               // tone, chained
    SampleSpan placed{};         // tone, chained, beep
};

struct PlacementCase {
    const char* name;
    std::vector<PlacementStep> steps;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsEachToneWhereItsTimeFalls) {
    TonePlacement placement(rate);
    Tone last;
    for (const PlacementStep& s : GetParam().steps) {
        switch (s.what) {
        case PlacementStep::anchor: placement.anchor(s.sample, s.at_ms / 1000); break;
        case PlacementStep::break_chain: placement.break_chain(); break;
        case PlacementStep::beep: EXPECT_EQ(placement.beep(s.sample), s.placed); break;
        case PlacementStep::tone:
        case PlacementStep::chained: {
            Tone t{s.what == PlacementStep::chained ? last.end() : s.at_ms / 1000, 523, s.units};
            SampleSpan got = placement.place(t, s.sample);
            EXPECT_EQ(got.start, s.placed.start) << "tone at " << t.start * 1000 << " ms";
            EXPECT_EQ(got.end, s.placed.end) << "tone at " << t.start * 1000 << " ms";
            last = t;
            break;
        }
        }
    }
}

using S = PlacementStep;

// Each ends where its count of units from the chain's start ends, never a
// sum of rounded lengths (which would end at 4800 + 1240).
std::vector<PlacementStep> ten_single_units() {
    const std::int64_t ends[] = {124, 247, 371, 494, 618, 741, 865, 989, 1112, 1236};
    std::vector<PlacementStep> v{{S::anchor, 0, 0}, {S::tone, 100, 0, 1, {4800, 4800 + ends[0]}}};
    for (int i = 1; i < 10; ++i) v.push_back({S::chained, 0, 0, 1, {4800 + ends[i - 1], 4800 + ends[i]}});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::Values(
        PlacementCase{"placed_by_its_time_against_the_audio_clock",
                      {{S::anchor, 1000, 48000}, {S::tone, 1100, 48000, 14, {52800, 52800 + 1730}}}},
        PlacementCase{"too_late_sounds_at_once_whole",
                      {{S::anchor, 0, 0}, {S::tone, 100, 6000, 14, {6000, 6000 + 1730}}}},
        PlacementCase{"a_follower_joins_the_chain_with_the_lengths_summed",
                      {{S::anchor, 0, 0}, {S::tone, 100, 0, 14, {4800, 6530}}, {S::chained, 0, 0, 2, {6530, 6777}}}},
        PlacementCase{"a_late_chain_moves_whole",
                      {{S::anchor, 0, 0}, {S::tone, 100, 6000, 14, {6000, 7730}}, {S::chained, 0, 0, 2, {7730, 7977}}}},
        PlacementCase{"after_a_pause_placed_by_time_again",
                      {{S::anchor, 0, 0}, {S::tone, 100, 0, 14, {4800, 6530}}, {S::anchor, 150, 7200},
                       {S::tone, 200, 7200, 14, {9600, 11330}}}},
        PlacementCase{"silence_breaks_the_chain",
                      {{S::anchor, 0, 0}, {S::tone, 100, 0, 14, {4800, 6530}}, {S::break_chain},
                       {S::anchor, 100, 5000}, {S::chained, 0, 5000, 2, {5000 + 1730, 5000 + 1977}}}},
        PlacementCase{"the_beep_is_a_tenth_from_the_floor", {{S::beep, 0, 1000, 0, {1000, 5800}}}},
        PlacementCase{"ten_single_units_end_where_ten_units_do", ten_single_units()}),
    [](const testing::TestParamInfo<PlacementCase>& i) { return std::string(i.param.name); });

}  // namespace
