// The clock (timer ticks, single precision, midnight, the date) and the
// random generator's numbers, on a machine run by a script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/machine.h"
#include "machine_run.h"
#include "scripted/scripted_backend.h"
#include "services.h"

namespace {

using machine_run::run_with;

const double tick = 65536.0 / 1193180.0;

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
        EXPECT_NEAR(times[std::size_t(k)], double(k) * tick, 1e-9);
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
    long ticks = long(std::floor(0.2 / tick));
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

// The generator's rule: 24-bit state, seeded through the high words of a double.
struct Rule {
    std::uint32_t state = 0x50000;
    void seed(double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, 8);
        std::uint32_t hi = std::uint32_t(b >> 48) & 0xFFFF, next = std::uint32_t(b >> 32) & 0xFFFF;
        state = (state & 0xFFu) | ((hi ^ next) << 8);
    }
    float next() {
        state = std::uint32_t((std::uint64_t(state) * 16598013u + 12820163u) % (1u << 24));
        return float(double(state) / 16777216.0);
    }
};

TEST(RandomGenerator, UnseededSequence) {
    svc::RandomGenerator g;
    Rule rule;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(g.next(), rule.next()) << "number " << i;
    // The first number from state 50000h, worked by hand:
    // 327680 * 16598013 + 12820163 = 5438849720003, mod 2^24 = B49EC3h = 11837123.
    svc::RandomGenerator h;
    EXPECT_EQ(h.next(), float(11837123.0 / 16777216.0));
}

TEST(RandomGenerator, SeedsReplaceBits8To23Only) {
    const double seeds[] = {0.0, 1.0, -1.0, 45296.55078125, 86399.99, 0.0099999998, 12345678.0};
    for (double s : seeds) {
        svc::RandomGenerator g;
        Rule rule;
        g.next();
        rule.next();
        g.seed(s);
        rule.seed(s);
        EXPECT_EQ(g.state() & 0xFF, rule.state & 0xFF);
        EXPECT_EQ(g.state(), rule.state) << s;
        for (int i = 0; i < 5; ++i) ASSERT_EQ(g.next(), rule.next()) << "seed " << s << " number " << i;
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
