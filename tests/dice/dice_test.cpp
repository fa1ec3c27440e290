// Scripted runs of lufrin: the faces, the square, the texts, the keys.
#include "scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/pacing.h"
#include "core/random.h"
#include "kit/backend.h"

namespace {

using testing_support::Picture;
using testing_support::RunResult;
using testing_support::run_scripted;

const std::string heading = std::string(33, ' ') + "Bacanje kocke:";
const std::string exit_hint = "Za izlazak iz aplikacije pritisni tipku ESC bilo kada.";

// ------------------------------------------------------------ the generator

// The core's generator (its own tests hold it to worked values), to know
// which face a timer reading gives.
using Generator = svc::RandomGenerator;

// Read timer at a clock of `hundredths` since midnight.
float timer_value(long hundredths) { return float(hundredths) / 100.0f; }

// One throw: seed from the timer, face = floor(r * 6) + 1.
int throw_face(Generator& g, float timer) {
    g.seed(double(timer));
    double r = g.next();
    return int(std::floor(r * 6)) + 1;
}

// The first clock reading from noon on whose first throw shows `face`.
long hundredths_for_face(int face) {
    for (long h = 12L * 360000; h < 13L * 360000; ++h) {
        Generator g;
        if (throw_face(g, timer_value(h)) == face) return h;
    }
    ADD_FAILURE() << "no clock reading gives face " << face;
    return 0;
}

std::string clock_line(long hundredths) {
    char text[64];
    std::snprintf(text, sizeof text, "clock 2000-01-01 %02ld:%02ld:%02ld.%02ld\n", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

const double tick = svc::clock_tick;  // one step of the PC clock, in seconds

// The hundredths the clock has moved after k ticks.
long after_ticks(long k) { return long((long long)k * 6553600 / 1193180); }

// The ticks in which a throw whose hint was printed at `printed` may have
// read the timer: it reads it within the next frames.
std::pair<long, long> reading_ticks(double printed) {
    return {long(std::floor((printed - 0.001) / tick)), long(std::floor((printed + 2 * svc::Pacing::frame_slot) / tick))};
}

// ------------------------------------------------------------ the die's picture

struct Centre {
    int x, y;
};

// Pip centres per face value.
const std::vector<std::vector<Centre>> pip_table = {
    {},
    {{320, 240}},
    {{280, 200}, {360, 280}},
    {{260, 180}, {320, 240}, {380, 300}},
    {{260, 180}, {380, 300}, {380, 180}, {260, 300}},
    {{260, 180}, {380, 300}, {380, 180}, {260, 300}, {320, 240}},
    {{280, 175}, {360, 175}, {280, 240}, {360, 240}, {280, 305}, {360, 305}},
};

const auto white = Picture::rgb63(63, 63, 63);
const auto black = Picture::rgb63(0, 0, 0);

// Why the picture is not the die of `face`: empty when it is. The square is
// white from (220, 140) to (420, 340) on black, with a black outline one
// pixel inside; each pip is a black disc of radius 25 around its centre and
// everything else inside the outline is white.
std::string die_mismatch(const Picture& p, int face) {
    if (p.width != 640 || p.height != 480) return "picture is not 640x480";
    auto is = [&](int x, int y, const std::array<std::uint8_t, 3>& c) { return p.at(x, y) == c; };
    auto where = [](int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; };

    for (int i = 219; i <= 421; ++i) {
        // Black around the square, white on its edge, black on the outline.
        for (auto [x, y] : {Centre{i, 139}, Centre{i, 341}, Centre{219, i - 80}, Centre{421, i - 80}})
            if (!is(x, y, black)) return "not black outside the square at " + where(x, y);
        if (i < 220 || i > 420) continue;
        for (auto [x, y] : {Centre{i, 140}, Centre{i, 340}, Centre{220, i - 80}, Centre{420, i - 80}})
            if (!is(x, y, white)) return "not white on the square's edge at " + where(x, y);
        if (i < 221 || i > 419) continue;
        for (auto [x, y] : {Centre{i, 141}, Centre{i, 339}, Centre{221, i - 80}, Centre{419, i - 80}})
            if (!is(x, y, black)) return "not black on the outline at " + where(x, y);
    }

    const auto& pips = pip_table[std::size_t(face)];
    std::vector<int> black_in_pip(pips.size(), 0);
    for (int y = 142; y <= 338; ++y)
        for (int x = 222; x <= 418; ++x) {
            long nearest = 1L << 30;
            std::size_t which = 0;
            for (std::size_t k = 0; k < pips.size(); ++k) {
                long d2 = long(x - pips[k].x) * (x - pips[k].x) + long(y - pips[k].y) * (y - pips[k].y);
                if (d2 < nearest) nearest = d2, which = k;
            }
            bool is_black = is(x, y, black);
            if (!is_black && !is(x, y, white)) return "neither black nor white at " + where(x, y);
            if (nearest <= 24 * 24 && !is_black) return "pip not filled at " + where(x, y);
            if (nearest >= 26 * 26 && is_black) return "black between the pips at " + where(x, y);
            if (nearest < 26 * 26 && is_black) ++black_in_pip[which];
        }
    // A round disc of radius 25: its area lies between those of radii 24.5 and 26.
    const double pi = std::acos(-1.0);
    for (std::size_t k = 0; k < pips.size(); ++k)
        if (black_in_pip[k] < pi * 24.5 * 24.5 || black_in_pip[k] > pi * 26 * 26)
            return "pip at " + where(pips[k].x, pips[k].y) + " has " + std::to_string(black_in_pip[k]) +
                   " black pixels";
    return "";
}

// The face the picture shows, or 0 when it is no die.
int shown_face(const Picture& p) {
    for (int face = 1; face <= 6; ++face)
        if (die_mismatch(p, face).empty()) return face;
    return 0;
}

// ------------------------------------------------------------ the trace

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The prints of one throw, in order.
const std::vector<std::string> throw_prints = {
    "print 1 1 \"\"",
    "print 2 1 \"\"",
    "print 3 1 " + quoted(heading),
    "print 1 14 " + quoted(exit_hint),
};

std::vector<std::string> events(const RunResult& r) {
    std::vector<std::string> out;
    for (const auto& l : r.trace) out.push_back(l.event);
    return out;
}

// Where each throw's heading print stands in the trace.
std::vector<std::size_t> throw_starts(const RunResult& r) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < r.trace.size(); ++i)
        if (r.trace[i].event == throw_prints[2]) out.push_back(i - 2);
    return out;
}

// The run ended on Esc: the key, the switch to the text screen, status 0.
void expect_end_on_esc(const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.error_output;
    auto e = events(r);
    ASSERT_GE(e.size(), 3u) << r.trace_text;
    EXPECT_EQ(e[e.size() - 3], "key \"\\x1B\"") << r.trace_text;
    EXPECT_EQ(e[e.size() - 2], "mode 0 0 0") << r.trace_text;
    EXPECT_EQ(e[e.size() - 1], "exit 0") << r.trace_text;
    EXPECT_EQ(r.lines("mode 0").size(), 1u) << r.trace_text;
}

// ------------------------------------------------------------ tests

class Face : public ::testing::TestWithParam<int> {};

TEST_P(Face, FirstThrowDrawsThePipsOfTheFaceTheClockGives) {
    const int face = GetParam();
    const long h = hundredths_for_face(face);
    RunResult r = run_scripted("lufrin", clock_line(h) + "at 0.5 snap die.png\nat 1 key Esc\n",
                               "dice-face-" + std::to_string(face));
    expect_end_on_esc(r);
    // Drawn at once, before any key.
    EXPECT_EQ(throw_starts(r).size(), 1u) << r.trace_text;
    Picture p = testing_support::read_picture(r.folder + "/die.png");
    EXPECT_EQ(die_mismatch(p, face), "") << "clock " << h;
}

INSTANTIATE_TEST_SUITE_P(Lufrin, Face, ::testing::Range(1, 7));

TEST(LufrinTexts, HeadingOnRowThreeAfterTwoEmptyLinesThenTheHintOnRowOne) {
    RunResult r = run_scripted("lufrin", "at 0.5 snap texts.png\nat 1 key Esc\n", "dice-texts");
    expect_end_on_esc(r);
    auto e = events(r);
    std::vector<std::string> start = {"mode 12 0 0"};
    start.insert(start.end(), throw_prints.begin(), throw_prints.end());
    ASSERT_GE(e.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + long(start.size())), start) << r.trace_text;

    // On the picture: the hint's cells on row 1 from column 14, the heading's
    // letters on row 3 from column 34, black in the 33 blank cells before.
    Picture p = testing_support::read_picture(r.folder + "/texts.png");
    ASSERT_EQ(p.height, 480);
    auto white_in = [&](int row, int first_column, int last_column) {
        int n = 0;
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = (first_column - 1) * 8; x < last_column * 8; ++x) n += p.at(x, y) == white;
        return n;
    };
    EXPECT_EQ(white_in(1, 1, 13), 0);
    EXPECT_GT(white_in(1, 14, 14), 0);  // "Z"
    EXPECT_GT(white_in(1, 67, 67), 0);  // "."
    EXPECT_EQ(white_in(1, 68, 80), 0);
    EXPECT_EQ(white_in(2, 1, 80), 0);
    EXPECT_EQ(white_in(3, 1, 33), 0);
    EXPECT_GT(white_in(3, 34, 34), 0);  // "B"
    EXPECT_GT(white_in(3, 47, 47), 0);  // ":"
    EXPECT_EQ(white_in(3, 48, 80), 0);
}

// Any key but Esc throws again: the screen is cleared (no pip of the last
// die is left), the texts printed, the generator seeded from the timer and
// a new die drawn.
TEST(LufrinKeys, EveryKeyButEscThrowsAgainExtendedKeysIncluded) {
    struct Case {
        const char* script_key;
        const char* key_text;
    };
    const std::vector<Case> cases = {
        {"Up", "\\x00H"}, {"F1", "\\x00;"}, {"Del", "\\x00S"}, {"a", "a"}, {"Space", " "}, {"Enter", "\\x0D"},
    };
    const long h = 12L * 360000;
    std::string script = clock_line(h);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Just after a clock tick, so that the throw's reading is one tick.
        int first_tick = int(std::ceil((double(i) + 1) / tick));
        double t = std::round((first_tick * tick + 0.002) * 1000) / 1000;
        script += "at " + std::to_string(t) + " key " + cases[i].script_key + "\n";
        script += "at " + std::to_string(t + 0.5) + " snap throw" + std::to_string(i + 1) + ".png\n";
    }
    script += "at 0.5 snap throw0.png\nat 9 key Esc\n";
    RunResult r = run_scripted("lufrin", script, "dice-keys");
    expect_end_on_esc(r);

    auto starts = throw_starts(r);
    ASSERT_EQ(starts.size(), cases.size() + 1) << r.trace_text;
    auto e = events(r);
    // The possible generator states, followed throw by throw through the
    // timer readings each throw may have taken.
    std::vector<Generator> states = {Generator{}};
    for (std::size_t n = 0; n < starts.size(); ++n) {
        SCOPED_TRACE("throw " + std::to_string(n));
        std::size_t s = starts[n];
        if (n > 0) {
            EXPECT_EQ(e[s - 1], std::string("key \"") + cases[n - 1].key_text + "\"") << r.trace_text;
        }
        ASSERT_LE(s + 4, e.size());
        EXPECT_EQ(std::vector<std::string>(e.begin() + long(s), e.begin() + long(s) + 4), throw_prints);

        Picture p = testing_support::read_picture(r.folder + "/throw" + std::to_string(n) + ".png");
        int face = shown_face(p);
        ASSERT_NE(face, 0) << "no die on throw " << n;

        auto [first, last] = reading_ticks(r.trace[s + 3].time);
        std::vector<Generator> next_states;
        std::set<int> possible;
        for (const Generator& g : states)
            for (long k = first; k <= last; ++k) {
                Generator after = g;
                // The clock's hundredths after k ticks of 65536/1193180 s.
                long hundredths = h + after_ticks(k);
                int f = throw_face(after, timer_value(hundredths));
                possible.insert(f);
                if (f == face) next_states.push_back(after);
            }
        std::string faces;
        for (int f : possible) faces += " " + std::to_string(f);
        EXPECT_FALSE(next_states.empty()) << "face " << face << " is not one the timer could give:" << faces;
        if (next_states.empty()) break;
        states = next_states;
    }
}

// A key already waiting when a throw starts is taken and dropped: a key and
// then Esc at once leave a new die waiting, and so does a second key.
TEST(LufrinKeys, KeyTypedAheadIsDropped) {
    struct Case {
        const char* name;
        const char* second_key;
        const char* second_text;
    };
    for (const Case& c : {Case{"esc", "Esc", "\\x1B"}, Case{"letter", "b", "b"}}) {
        SCOPED_TRACE(c.name);
        RunResult r = run_scripted("lufrin",
                                   std::string("at 1 key a\nat 1 key ") + c.second_key +
                                       "\nat 2 snap waiting.png\nat 3 key Esc\n",
                                   std::string("dice-ahead-") + c.name);
        expect_end_on_esc(r);
        auto starts = throw_starts(r);
        ASSERT_EQ(starts.size(), 2u) << r.trace_text;
        auto e = events(r);
        // Throw 2 begins with the second key taken and dropped, then the die
        // stays until the Esc at 3 s.
        EXPECT_EQ(e[starts[1] - 2], "key \"a\"") << r.trace_text;
        EXPECT_EQ(e[starts[1] - 1], std::string("key \"") + c.second_text + "\"") << r.trace_text;
        EXPECT_EQ(r.trace[starts[1] - 1].time, 1.0);
        EXPECT_EQ(r.lines("key").size(), 3u) << r.trace_text;
        EXPECT_EQ(r.lines("exit").at(0).time, 3.0) << r.trace_text;
        EXPECT_NE(shown_face(testing_support::read_picture(r.folder + "/waiting.png")), 0);
    }
}

// Esc pressed after a throw has polled, while its die is being drawn, waits
// in the buffer and ends the program when the key wait reads it.
TEST(LufrinKeys, EscDuringDrawingWaitsAndEnds) {
    struct Case {
        const char* name;
        const char* script;
        std::size_t throws;
    };
    const std::vector<Case> cases = {
        {"first throw", "at 0.005 key Esc\n", 1},
        {"second throw", "at 1 key x\nat 1.008 key Esc\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_scripted("lufrin", c.script, std::string("dice-esc-") + (c.throws == 1 ? "1" : "2"));
        expect_end_on_esc(r);
        auto starts = throw_starts(r);
        ASSERT_EQ(starts.size(), c.throws) << r.trace_text;
        // The Esc came after the throw's texts, and it was not dropped.
        std::size_t s = starts.back();
        double esc_at = c.throws == 1 ? 0.005 : 1.008;
        EXPECT_LT(r.trace[s + 3].time, esc_at) << r.trace_text;
        EXPECT_EQ(r.trace.size(), s + 4 + 3) << r.trace_text;
        EXPECT_LT(r.lines("exit").at(0).time, esc_at + 0.1) << r.trace_text;
    }
}

// The face is floor(r * 6) + 1 with the product formed exactly: a random
// number just below 5/6 gives 5 even where a single-precision product
// would round up to 5 and show 6. Bits 0..7 of the state go through the
// same steps whatever the seeds, and first allow that number on the third
// throw.
TEST(LufrinFace, ProductOfTheRandomNumberIsNotRoundedUp) {
    // Keys just after two ticks throw the second and third die.
    const long key_ticks[2] = {long(std::ceil(1.0 / tick)), long(std::ceil(2.0 / tick))};
    long h1 = -1;
    int exact = 0;
    for (long h = 0; h + after_ticks(key_ticks[1]) < 8640000 && h1 < 0; ++h) {
        Generator g;
        throw_face(g, timer_value(h));
        throw_face(g, timer_value(h + after_ticks(key_ticks[0])));
        g.seed(double(timer_value(h + after_ticks(key_ticks[1]))));
        float r = g.next();
        int rounded = int(std::floor(r * 6.0f)) + 1;
        exact = int(std::floor(double(r) * 6)) + 1;
        if (rounded != exact) h1 = h;
    }
    ASSERT_GE(h1, 0) << "no clock reading where the single product rounds up";
    ASSERT_EQ(exact, 5);

    std::string script = clock_line(h1);
    for (long k : key_ticks) {
        char key_line[64];
        std::snprintf(key_line, sizeof key_line, "at %.3f key a\n", double(k) * tick + 0.002);
        script += key_line;
    }
    RunResult r = run_scripted("lufrin", script + "at 3 snap third.png\nat 4 key Esc\n", "dice-exact-product");
    expect_end_on_esc(r);
    auto starts = throw_starts(r);
    ASSERT_EQ(starts.size(), 3u) << r.trace_text;
    for (int n = 1; n <= 2; ++n)
        ASSERT_EQ(reading_ticks(r.trace[starts[std::size_t(n)] + 3].time),
                  std::make_pair(key_ticks[n - 1], key_ticks[n - 1]))
            << "throw " << n << " may read the timer in another tick";
    Picture p = testing_support::read_picture(r.folder + "/third.png");
    EXPECT_EQ(die_mismatch(p, 5), "") << "clock " << h1;
}

}  // namespace
