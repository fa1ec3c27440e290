// The clock's texts: the time line and the date line under the dial, the
// numerals around it, and the start-up that comes before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "clock_face.h"
#include "scripted.h"

namespace {

using testing_support::RunResult;
using testing_support::run_scripted;

// The texts of the print lines at one text cell, in trace order.
std::vector<std::string> printed_at(const RunResult& run, const std::string& cell) {
    std::vector<std::string> out;
    for (const auto& l : run.lines("print " + cell + " \"")) {
        std::string quoted = l.event.substr(std::string("print ").size() + cell.size() + 1);
        out.push_back(quoted.substr(1, quoted.size() - 2));
    }
    return out;
}

TEST(ClockTexts, FirstFrameStartsUpThenPrintsNumeralsAndLines) {
    RunResult run = run_scripted("tarvel", "clock 1994-03-05 12:34:56.55\nat 0.01 stop\n", "clock-first-frame");
    ASSERT_EQ(run.status, 0) << run.error_output;
    const std::vector<std::string> expected = {
        "mode 9 1 0",         "palette 4 63 0 0",   "palette 6 63 63 0",  "print 7 40 \"12\"",
        "print 8 47 \"1\"",   "print 10 52 \"2\"",  "print 13 54 \"3\"",  "print 16 52 \"4\"",
        "print 18 47 \"5\"",  "print 19 40 \"6\"",  "print 18 33 \"7\"",  "print 16 29 \"8\"",
        "print 13 27 \"9\"",  "print 10 28 \"10\"", "print 8 33 \"11\"",  "print 21 35 \"12:34:56:550\"",
        "print 22 33 \"05. ozujak 1994.\"", "copy 1 0",
    };
    ASSERT_GE(run.trace.size(), expected.size()) << run.trace_text;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.trace[i].event, expected[i]) << "trace line " << i;
}

struct TimeCase {
    const char* clock;      // time of day on the clock line
    const char* time_line;  // what the frame prints at row 21, column 35
};

// The timer value is hundredths / 100 as a single: its fraction is rarely the
// clock's own hundredths, and the thousandths come from that fraction.
const TimeCase time_cases[] = {
    {"12:34:56.55", "12:34:56:550"},  // .55078125
    {"12:34:56.05", "12:34:56:050"},  // .05078125
    {"01:02:03.50", "01:02:03:500"},  // exactly one half
    {"09:05:07.00", "09:05:07:000"},  // a whole second
    {"00:00:00.01", "00:00:00:010"},  // .0099999998 rounds up to .01000000
    {"04:40:00.27", "04:40:00:269"},  // .26953125
    {"23:59:59.99", "23:59:59:992"},  // .9921875
    {"18:12:16.01", "18:12:16:007"},  // 65536.0078125: fixed point, no exponent
    {"00:00:00.00", "00:00:00:000"},  // midnight
};

TEST(ClockTexts, TimeLineOfTheTimerValue) {
    for (const TimeCase& c : time_cases) {
        SCOPED_TRACE(c.clock);
        RunResult run = run_scripted("tarvel", std::string("clock 2000-01-01 ") + c.clock + "\nat 0.04 stop\n",
                                     "clock-time-line");
        ASSERT_EQ(run.status, 0) << run.error_output;
        std::vector<std::string> lines = printed_at(run, "21 35");
        ASSERT_FALSE(lines.empty()) << run.trace_text;
        // Every frame of the first clock tick shows the same reading.
        for (const std::string& line : lines) EXPECT_EQ(line, c.time_line);
    }
}

struct DateCase {
    const char* clock;      // date on the clock line
    const char* date_line;  // what the frame prints at row 22, column 33
};

const DateCase date_cases[] = {
    {"1994-03-05", "05. ozujak 1994."},   {"1993-12-21", "21. prosinac 1993."},
    {"2000-01-01", "01. sijecanj 2000."}, {"2001-02-28", "28. veljaca 2001."},
    {"1999-04-30", "30. travanj 1999."},  {"1987-05-09", "09. svibanj 1987."},
    {"2024-06-15", "15. lipanj 2024."},   {"1990-07-31", "31. srpanj 1990."},
    {"1995-08-01", "01. kolovoz 1995."},  {"1996-09-10", "10. rujan 1996."},
    {"1997-10-11", "11. listopad 1997."}, {"1998-11-29", "29. studeni 1998."},
};

TEST(ClockTexts, DateLineWithTheMonthName) {
    for (const DateCase& c : date_cases) {
        SCOPED_TRACE(c.clock);
        RunResult run = run_scripted("tarvel", std::string("clock ") + c.clock + " 10:00:00.00\nat 0.01 stop\n",
                                     "clock-date-line");
        ASSERT_EQ(run.status, 0) << run.error_output;
        std::vector<std::string> lines = printed_at(run, "22 33");
        ASSERT_FALSE(lines.empty()) << run.trace_text;
        EXPECT_EQ(lines.front(), c.date_line);
    }
}

TEST(ClockTexts, MidnightRestartsTheTimeAndTurnsTheDate) {
    RunResult run = run_scripted("tarvel", "clock 1994-12-31 23:59:59.95\nat 0.3 stop\n", "clock-midnight");
    ASSERT_EQ(run.status, 0) << run.error_output;
    std::vector<std::string> times = printed_at(run, "21 35"), dates = printed_at(run, "22 33");
    ASSERT_EQ(times.size(), dates.size());
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times.front(), "23:59:59:953");  // 86399.953125
    EXPECT_EQ(dates.front(), "31. prosinac 1994.");
    // One clock tick (65536/1193180 s, 5 hundredths) later the timer is at 0.
    EXPECT_NE(std::find(times.begin(), times.end(), "00:00:00:000"), times.end());
    bool after = false;
    for (std::size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(times[i]);
        if (times[i].starts_with("00:00:00:")) after = true;
        if (after) {
            EXPECT_TRUE(times[i].starts_with("00:00:00:"));
            EXPECT_EQ(dates[i], "01. sijecanj 1995.");
        } else {
            EXPECT_EQ(dates[i], "31. prosinac 1994.");
        }
    }
    EXPECT_TRUE(after);
}

struct FractionCase {
    float fraction;
    const char* digits;
};

TEST(ClockTexts, ThousandthsRoundToSevenSignificantDigits) {
    const FractionCase cases[] = {
        {0.0f, "000"},
        {0.5f, "500"},
        {0.0078125f, "007"},          // 7.8125E-03 in exponent form, never taken that way
        {0.0099999998f, "010"},       // the carry runs through all seven digits
        {0.55078125f, "550"},         // the eighth digit is an exact half: up
        {0.9921875f, "992"},
        {0.99999994f, "999"},         // the largest single below 1: 0.9999999
        {0.0999999940f, "099"},       // 0.09999999|40...: no carry into the third digit
        {1.0e-10f, "000"},            // seven digits far behind the point
        {0.12345678f, "123"},
    };
    for (const FractionCase& c : cases) EXPECT_EQ(clock_face::thousandths_text(c.fraction), c.digits) << c.fraction;
}

// The thousandths straight from the whole decimal expansion, digit by
// digit: every single below 1 has at most 149 places.
std::string reference_thousandths(float fraction) {
    char text[200];
    std::snprintf(text, sizeof text, "%.160f", double(fraction));
    std::vector<int> digits;
    for (const char* p = std::strchr(text, '.'); p && *++p;) digits.push_back(*p - '0');
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == 0) ++first;
    std::size_t keep = first + 7;
    if (keep < digits.size()) {
        bool up = digits[keep] >= 5;
        digits.resize(keep);
        for (std::size_t i = keep; up && i-- > 0;) {
            up = digits[i] == 9;
            digits[i] = up ? 0 : digits[i] + 1;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < 3; ++i) out += char('0' + (i < digits.size() ? digits[i] : 0));
    return out;
}

TEST(ClockTexts, ThousandthsAgreeWithTheWholeExpansion) {
    std::vector<float> fractions;
    // Fractions of timer values across the day, down to the first moments
    // after midnight, where the places run furthest.
    for (float t = 86399.9f; t > 0; t = std::nextafter(t, 0.0f) - 0.37f) fractions.push_back(t - std::floor(t));
    for (float t = 1e-9f; t < 1; t *= 1.01f) fractions.push_back(t);
    for (float f = 1e-3f; f < 1; f += 1.0f / 8192) fractions.push_back(f);
    // Around every place where seven digits could carry into the first three.
    for (double edge : {0.001, 0.01, 0.1, 0.0001, 0.099, 0.999, 0.0099, 0.00099, 0.0009999999, 0.009999999}) {
        float f = float(edge);
        for (int i = 0; i < 64; ++i) f = std::nextafter(f, 0.0f);
        for (int i = 0; i < 128; ++i, f = std::nextafter(f, 1.0f)) fractions.push_back(f);
    }
    std::mt19937 rng(1122);
    std::uniform_int_distribution<std::uint32_t> bits(0, 0x3F7FFFFF);  // 0 up to the largest single below 1
    for (int i = 0; i < 200000; ++i) {
        std::uint32_t b = bits(rng);
        float f = 0;
        std::memcpy(&f, &b, sizeof f);
        fractions.push_back(f);
    }
    for (float f : fractions)
        ASSERT_EQ(clock_face::thousandths_text(f), reference_thousandths(f)) << std::hexfloat << f;
}

}  // namespace
