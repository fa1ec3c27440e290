// The clock (timer ticks, single precision, midnight, the date) and the
// random generator's numbers, on a machine run by a script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "core/machine.h"
#include "core/random.h"
#include "machine_run.h"
#include "scripted/scripted_backend.h"
#include "services.h"

namespace {

using machine_run::run_with;

using svc::clock_tick;

// The timer at a number of whole ticks after an origin given in hundredths.
float timer_after(long origin_hundredths, long ticks) {
    long h = (origin_hundredths + ticks * 6553600L / 1193180L) % 8640000L;
    return float(h) / 100.0f;
}

TEST(ReadTimer, IsTheClocksHundredthsAsASingle) {
    struct Case {
        const char* clock;
        double fraction;  // what the single carries after the whole seconds
    };
    const Case cases[] = {
        {"12:34:56.55", 0.55078125}, {"12:34:56.05", 0.05078125}, {"01:02:03.50", 0.5},
        {"09:05:07.00", 0.0},        {"00:00:00.01", 0.0099999998}, {"04:40:00.27", 0.26953125},
        {"23:59:59.99", 0.9921875},
    };
    for (const auto& c : cases) {
        float r = -1;
        run_with(std::string("clock 2000-01-01 ") + c.clock, [&] { r = svc::read_timer(); });
        EXPECT_NEAR(double(r) - std::floor(double(r)), c.fraction, 1e-9) << c.clock;
    }
}

TEST(ReadTimer, MovesInWholeTicksAndWaitsForTheNextOne) {
    std::vector<float> readings;
    std::vector<double> times;
    run_with("clock 2000-01-01 10:00:00.00", [&] {
        for (int i = 0; i < 5; ++i) {
            readings.push_back(svc::read_timer());
            times.push_back(svc::machine().backend.now());
        }
    });
    const long origin = 10L * 3600 * 100;
    ASSERT_EQ(readings.size(), 5u);
    for (long k = 0; k < 5; ++k) {
        EXPECT_EQ(readings[std::size_t(k)], timer_after(origin, k)) << "reading " << k;
        EXPECT_NEAR(times[std::size_t(k)], double(k) * clock_tick, 1e-9);
    }
}

TEST(ReadTimer, RestartsAtMidnightAndTheDateMovesOn) {
    std::string before, after;
    float last = -1;
    run_with("clock 1999-12-31 23:59:59.95", [&] {
        before = svc::read_date();
        svc::machine().wait_for(0.2);
        last = svc::read_timer();
        after = svc::read_date();
    });
    EXPECT_EQ(before, "12-31-1999");
    EXPECT_EQ(after, "01-01-2000");
    long ticks = long(std::floor(0.2 / clock_tick));
    EXPECT_EQ(last, timer_after(8639995, ticks));
    EXPECT_LT(last, 1.0f);
}

TEST(ReadDate, IsMonthDayYear) {
    std::string d;
    run_with("clock 1994-03-05 12:00:00", [&] { d = svc::read_date(); });
    EXPECT_EQ(d, "03-05-1994");
    run_with("", [&] { d = svc::read_date(); });
    EXPECT_EQ(d, "01-01-2000");
}

TEST(Pacing, AProgramThatOnlyDrawsStillReachesTheScriptsStop) {
    long drawn = 0;
    int status = run_with("at 2 stop\n", [&] {
        svc::set_screen_mode(12);
        for (;;) {
            svc::draw_line(svc::at(0, 0), svc::at(10, 10), int(drawn++ % 16), svc::LineKind::line);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_GT(drawn, 4096);
}

// ---------------------------------------------------------------- random

// The generator from its start state, 50000h. The first state worked by
// hand: 327680 * 16598013 + 12820163 = 5438849720003, which mod 2^24 is
// B49EC3h; each number is its state over 2^24.
TEST(RandomGenerator, UnseededSequence) {
    const std::uint32_t states[] = {0xB49EC3, 0x888E7A, 0x945B55, 0x4A20C4, 0x4D4C77, 0xC6555E, 0x0396A9, 0xC2BEC8};
    svc::RandomGenerator g;
    EXPECT_EQ(g.state(), 0x50000u);
    for (std::uint32_t s : states) {
        EXPECT_EQ(g.next(), float(double(s) / 16777216.0)) << std::hex << s;
        EXPECT_EQ(g.state(), s);
    }
    svc::RandomGenerator h;
    EXPECT_EQ(h.next(), float(11837123.0 / 16777216.0));
}

// A seed puts the XOR of the double's two high 16-bit words in bits 8..23
// and keeps bits 0..7: after the first number (B49EC3h) those are C3h.
// Worked by hand: 1.0 is 3FF00000 00000000h, 3FF0h ^ 0000h, state 3FF0C3h;
// 12:34:56.55 read as a single is 45296.55078125, 40E61E11 A0000000h,
// 40E6h ^ 1E11h = 5EF7h, state 5EF7C3h.
TEST(RandomGenerator, SeedsReplaceBits8To23Only) {
    struct Case {
        double seed;
        std::uint32_t seeded;            // the state the seed leaves
        std::uint32_t first, second;     // the states of the two numbers after it
    };
    const Case cases[] = {
        {0.0, 0x0000C3, 0xAE687A, 0x0ACD55},
        {1.0, 0x3FF0C3, 0xAE987A, 0xCA3D55},
        {-1.0, 0xBFF0C3, 0x2E987A, 0x4A3D55},
        {45296.55078125, 0x5EF7C3, 0x2D837A, 0xB97C55},
        {86399.99, 0x570AC3, 0x514A7A, 0x2A2755},
        {0.0099999998, 0x4565C3, 0xB2397A, 0x835A55},
        {12345678.0, 0xCD4EC3, 0xFE7E7A, 0xF28B55},
    };
    for (const Case& c : cases) {
        svc::RandomGenerator g;
        g.next();
        g.seed(c.seed);
        EXPECT_EQ(g.state(), c.seeded) << c.seed;
        EXPECT_EQ(g.next(), float(double(c.first) / 16777216.0)) << c.seed;
        EXPECT_EQ(g.next(), float(double(c.second) / 16777216.0)) << c.seed;
    }
}

TEST(RandomGenerator, NumbersStayBelowOne) {
    svc::RandomGenerator g;
    for (int i = 0; i < 1 << 16; ++i) {
        float r = g.next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

}  // namespace
