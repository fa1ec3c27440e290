// The script reader: what it takes, and the lines it refuses.
#include <gtest/gtest.h>

#include "kit/backend.h"
#include "scripted/script_reader.h"

namespace {

using svc::ScriptEvent;

// One script feeds a single parse, and the checks then read the result in script order: first the
// set-up fields, then the events by index. The comments, the spacing and the quoted text in it are
// part of the test, since each has to be stripped or decoded before the values match.
TEST(ScriptReader, ReadsEveryCommand) {
    svc::Script s = svc::parse_script(
        "# a comment line\n"
        "clock 1994-03-05 12:34:56.55   # start\n"
        "video-memory 64\n"
        "no-mouse\n"
        "at 0.5 key a\n"
        "at 0.5 key Esc\n"
        "at 0.6 type \"a\\\"b\\x1B\"\n"
        "at 1.0 move 100 200\n"
        "at 1.0 press left\n"
        "at 1.1 release middle\n"
        "at 2.0 snap shots/shot.png\n"
        "at 9 stop\n");
    EXPECT_EQ(s.origin.year, 1994);
    EXPECT_EQ(s.origin.month, 3);
    EXPECT_EQ(s.origin.day, 5);
    // The time of day is held as hundredths of a second since midnight: 12:34:56 is 45296 seconds,
    // so with .55 the value is 4529655.
    EXPECT_EQ(s.origin.hundredths, ((12 * 60 + 34) * 60 + 56) * 100L + 55);
    EXPECT_EQ(s.video_memory_kib, 64);
    EXPECT_FALSE(s.mouse);
    // Only the eight "at" lines make events; the comment and the set-up lines make none. ASSERT
    // ends the test here on a wrong count, because the indexing below would otherwise read past
    // the vector.
    ASSERT_EQ(s.events.size(), 8u);
    EXPECT_EQ(s.events[0].text, "a");
    EXPECT_EQ(s.events[1].text, "\x1b");
    EXPECT_EQ(s.events[2].kind, ScriptEvent::Kind::type);  // one event, its keys given out one by one
    // Two layers of escapes meet here. The C++ literal hands the parser a backslash-quote and a
    // backslash-x1B, and the parser turns those into a quote and the ESC byte, leaving four
    // characters.
    EXPECT_EQ(s.events[2].text, "a\"b\x1b");
    EXPECT_EQ(s.events[3].kind, ScriptEvent::Kind::move);
    EXPECT_EQ(s.events[3].x, 100);
    EXPECT_EQ(s.events[3].y, 200);
    EXPECT_EQ(s.events[4].kind, ScriptEvent::Kind::press);
    EXPECT_EQ(s.events[4].button, 1);
    EXPECT_EQ(s.events[5].kind, ScriptEvent::Kind::release);
    // Buttons are numbers, not positions in the list of names: left gives 1 above, and middle
    // gives 4.
    EXPECT_EQ(s.events[5].button, 4);
    EXPECT_EQ(s.events[6].kind, ScriptEvent::Kind::snap);
    EXPECT_EQ(s.events[6].text, "shots/shot.png");
    EXPECT_EQ(s.events[7].kind, ScriptEvent::Kind::stop);
    EXPECT_EQ(s.events[7].time, 9.0);
}

// An empty text is legal and simply leaves nothing to send, unlike an empty quoted key, which is
// refused further down.
TEST(ScriptReader, EmptyTypeTextGivesNoEvent) {
    EXPECT_TRUE(svc::parse_script("at 1 type \"\"\n").events.empty());
}

TEST(ScriptReader, DefaultsWithoutTheSetUpLines) {
    svc::Script s = svc::parse_script("");
    EXPECT_EQ(s.origin.year, 2000);
    EXPECT_EQ(s.origin.month, 1);
    EXPECT_EQ(s.origin.day, 1);
    EXPECT_EQ(s.origin.hundredths, 0);
    EXPECT_EQ(s.video_memory_kib, 256);
    EXPECT_TRUE(s.mouse);
}

TEST(ScriptReader, KeyNamesGiveBiosKeyTexts) {
    struct Case {
        const char* name;
        // A std::string because many of these texts begin with a NUL, at which a C string would
        // end.
        std::string text;
    };
    // Keys without a character of their own give NUL and a scan code, so Up is the bytes 0 and
    // 'H'. The length 2 must be passed: without it the constructor stops at the NUL and the
    // expected text is empty. The "#" case shows that a key may be the character that elsewhere
    // starts a comment.
    const Case cases[] = {
        {"Esc", "\x1b"},  {"Enter", "\r"},           {"Tab", "\t"},  {"Backspace", "\b"},
        {"Space", " "},   {"Up", std::string("\0H", 2)}, {"Down", std::string("\0P", 2)},
        {"Left", std::string("\0K", 2)}, {"Right", std::string("\0M", 2)}, {"Home", std::string("\0G", 2)},
        {"End", std::string("\0O", 2)},  {"PgUp", std::string("\0I", 2)},  {"PgDn", std::string("\0Q", 2)},
        {"Ins", std::string("\0R", 2)},  {"Del", std::string("\0S", 2)},   {"F1", std::string("\0;", 2)},
        {"F10", std::string("\0D", 2)},  {"F11", std::string("\0\x85", 2)}, {"F12", std::string("\0\x86", 2)},
        {"a", "a"}, {"A", "A"}, {"#", "#"}, {"~", "~"},
    };
    for (const auto& c : cases) {
        svc::Script s = svc::parse_script(std::string("at 1 key ") + c.name + "\n");
        ASSERT_EQ(s.events.size(), 1u) << c.name;
        EXPECT_EQ(s.events[0].text, c.text) << c.name;
    }
}

// Two bytes are taken only when the first is NUL. A lone NUL is a key as well, so these texts must
// be compared by length and not as C strings.
TEST(ScriptReader, AQuotedKeyIsOneCharacterOrNulAndAScanCode) {
    svc::Script s = svc::parse_script("at 1 key \"\\x00\\x2D\"\nat 1 key \"\\x00\"\nat 1 key \"\\x22\"\nat 1 key \" \"\n");
    ASSERT_EQ(s.events.size(), 4u);
    EXPECT_EQ(s.events[0].text, std::string("\0\x2D", 2));
    EXPECT_EQ(s.events[1].text, std::string("\0", 1));
    EXPECT_EQ(s.events[2].text, "\"");
    EXPECT_EQ(s.events[3].text, " ");
}

// The round trip goes from name to text and back, so it fails if two of these names share a text
// or if a key is added to one direction only.
TEST(ScriptReader, EveryKeyNameIsTheNameOfItsKeyText) {
    for (const char* name : {"Esc", "Enter", "Tab", "Backspace", "Space", "Up", "Down", "Left", "Right", "Home", "End",
                             "PgUp", "PgDn", "Ins", "Del", "F1", "F5", "F10", "F11", "F12"}) {
        std::string text, back;
        ASSERT_TRUE(svc::key_text_of(name, text)) << name;
        ASSERT_TRUE(svc::key_name_of(text, back)) << name;
        EXPECT_EQ(back, name);
    }
    std::string name;
    // A plain character, a scan code without a name and an empty text have no key name, which is
    // reported by false.
    EXPECT_FALSE(svc::key_name_of("a", name));
    EXPECT_FALSE(svc::key_name_of(std::string("\0\x2D", 2), name));
    EXPECT_FALSE(svc::key_name_of("", name));
}

TEST(ScriptReader, EventsOfOneTimeKeepTheirWrittenOrder) {
    svc::Script s = svc::parse_script("at 1 key a\nat 1 key d\nat 2 key b\nat 2 key c\n");
    std::string order;
    for (const auto& e : s.events) order += e.text;
    // Ordering by text would give "abcd", and swapping events of equal time would give "dacb".
    EXPECT_EQ(order, "adbc");
}

// A time before an earlier line's is refused, naming both lines: the
// recorder never writes one, so it is a slip, not an order to guess.
TEST(ScriptReader, ATimeThatGoesBackIsRefusedNamingTheLines) {
    try {
        svc::parse_script("at 2 key b\nat 1 key a\n");
        // Reached only if nothing was thrown; without it an accepted script would pass the test
        // silently.
        ADD_FAILURE() << "a time that goes back was taken";
    } catch (const svc::ScriptError& e) {
        EXPECT_EQ(e.message, "script line 2: time \"1\" is before the time of line 1: a script's lines go in time order");
        EXPECT_EQ(e.status, 2);
    }
    // Lines of one time, and set-up lines between events, are no slip.
    EXPECT_EQ(svc::parse_script("at 1 key a\nat 1 key b\nno-mouse\nat 1.5 key c\n").events.size(), 3u);
}

TEST(ScriptReader, RefusesWhatItCannotReadNamingTheLine) {
    struct Case {
        const char* script;
        const char* says;
    };
    const Case cases[] = {
        {"clock 1994-13-05 12:00:00", "line 1"},
        {"\nclock 1994-02-30 12:00:00", "line 2"},
        {"clock 1994-03-05 24:00:00", "line 1"},
        {"clock 1994-03-05 12:00:00.555", "line 1"},
        {"clock 1994-03-05", "line 1"},
        {"video-memory lots", "line 1"},
        {"no-mouse please", "line 1"},
        {"at x key a", "line 1"},
        {"at -1 key a", "line 1"},
        {"at 1 key Escape", "line 1"},
        {"at 1 key", "line 1"},
        {"at 1 key \"ab\"", "line 1"},
        {"at 1 key \"\\x01A\"", "line 1"},
        {"at 1 key \"\\x00AB\"", "line 1"},
        {"at 1 key \"\"", "line 1"},
        {"at 1 type abc", "line 1"},
        {"at 1 type \"abc", "line 1"},
        {"at 1 type \"\\q\"", "line 1"},
        {"at 1 move 1", "line 1"},
        {"at 1 move 1.5 2", "line 1"},
        {"at 1 press thumb", "line 1"},
        {"at 1 snap /tmp/x.png", "line 1"},
        {"at 1 snap ../x.png", "line 1"},
        {"at 1 snap a/../../x.png", "line 1"},
        {"at 1 stop now", "line 1"},
        {"at 1 jump", "line 1"},
        {"# fine\n\nfrobnicate", "line 3"},
    };
    for (const auto& c : cases) {
        try {
            svc::parse_script(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const svc::ScriptError& e) {
            // Only the line is looked for, not the wording, so messages can be reworded without
            // touching this table.
            EXPECT_NE(e.message.find(c.says), std::string::npos) << c.script << " -> " << e.message;
        }
    }
}

struct QuotingCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string script;
    std::string message;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// QuotingCase. Without it a failure would dump the object's raw bytes.
void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

class ScriptReaderQuotes : public testing::TestWithParam<QuotingCase> {};

// What a message repeats from the script is quoted as the trace quotes texts:
// no byte of the script reaches the terminal unless it is printable ASCII.
TEST_P(ScriptReaderQuotes, WhatTheMessageRepeats) {
    const QuotingCase& c = GetParam();
    try {
        svc::parse_script(c.script);
        ADD_FAILURE() << "accepted";
    } catch (const svc::ScriptError& e) {
        // The whole message is compared, since a search for a part would miss a raw byte left
        // elsewhere in it.
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.status, 2);
    }
}

// The literal "\x9b" "2J" is split because a C++ hex escape takes every hex digit that follows and
// would swallow the 2. The script's own escape takes two digits, so in the snap path the b after
// \x00 stays a letter.
INSTANTIATE_TEST_SUITE_P(
    Messages, ScriptReaderQuotes,
    testing::Values(
        QuotingCase{"command_with_escapes", "\x1b[31mRED\x1b]0;owned\x07\n",
                    "script line 1: unknown command \"\\x1B[31mRED\\x1B]0;owned\\x07\""},
        QuotingCase{"event_with_bytes", "at 1 \x9b" "2J\xff\n", "script line 1: unknown event \"\\x9B2J\\xFF\""},
        QuotingCase{"key_with_quote", "at 1 key \"ab\\\"\"\n", "script line 1: no key \"ab\\\"\""},
        QuotingCase{"number_with_control_byte", "at 1\x01 key a\n", "script line 1: bad number \"1\\x01\""},
        QuotingCase{"button", "at 1 press \x1b[H\n", "script line 1: no button \"\\x1B[H\" (left, right, middle)"},
        QuotingCase{"date", "clock 1994-03-05\x1b 12:00:00\n", "script line 1: bad date \"1994-03-05\\x1B\""},
        QuotingCase{"nul_in_snap_path", "at 1 snap \"a\\x00b.png\"\n",
                    "script line 1: snap path \"a\\x00b.png\" holds a NUL byte"}),
    [](const testing::TestParamInfo<QuotingCase>& info) { return std::string(info.param.name); });

}  // namespace
