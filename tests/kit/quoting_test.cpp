// Texts made safe to show, and the trace's own lines: the quoting of the
// trace and its messages, a byte as \xHH, the time in front of a line and
// the speaker's entries.
#include <gtest/gtest.h>

#include <string>

#include "kit/quoting.h"
#include "kit/trace_line.h"

namespace {

using namespace svc;

TEST(TraceQuoted, QuotesAndEscapesWhatIsNotPrintable) {
    struct Case {
        std::string text, quoted;
    };
    for (const Case& c : {
             Case{"", "\"\""},
             Case{"12:00", "\"12:00\""},
             Case{"say \"hi\"", "\"say \\\"hi\\\"\""},
             Case{"a\\b", "\"a\\\\b\""},
             Case{"\x1b", "\"\\x1B\""},
             Case{std::string("\0\x3B", 2), "\"\\x00;\""},
             Case{" ~\x7f", "\" ~\\x7F\""},
             Case{"\xc4\x8d", "\"\\xC4\\x8D\""},  // UTF-8 of a letter: its bytes
         })
        EXPECT_EQ(trace_quoted(c.text), c.quoted) << c.quoted;
}

TEST(HexEscaped, IsTwoUpperCaseDigits) {
    EXPECT_EQ(hex_escaped(0x00), "\\x00");
    EXPECT_EQ(hex_escaped(0x0A), "\\x0A");
    EXPECT_EQ(hex_escaped('A'), "\\x41");
    EXPECT_EQ(hex_escaped(0xAB), "\\xAB");
    EXPECT_EQ(hex_escaped(0xFF), "\\xFF");
    EXPECT_FALSE(printable(0x1F));
    EXPECT_TRUE(printable(' '));
    EXPECT_TRUE(printable('~'));
    EXPECT_FALSE(printable(0x7F));
    EXPECT_FALSE(printable(0xA0));
}

TEST(TraceLine, TimeToTheMillisecondInFront) {
    EXPECT_EQ(timed_line(0, "beep"), "0.000 beep");
    EXPECT_EQ(timed_line(0.0004, "mode 9 1 0"), "0.000 mode 9 1 0");
    EXPECT_EQ(timed_line(1.2346, "key \"a\""), "1.235 key \"a\"");
    EXPECT_EQ(timed_line(12.5, "exit 0"), "12.500 exit 0");
}

TEST(TraceLine, ToneGivesItsPitchAndUnitsRestItsUnits) {
    EXPECT_EQ(tone_line(Tone{0, 523, 14}), "tone 523 14");
    EXPECT_EQ(tone_line(Tone{2.5, 37, 1}), "tone 37 1");
    EXPECT_EQ(tone_line(Tone{1.0, 0, 25}), "rest 25");
}

}  // namespace
