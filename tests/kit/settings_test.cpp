// The settings from outside read from their texts: each value taken as it
// is, anything else the default and one line naming the setting, the text
// and the default.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/settings.h"

namespace {

using namespace svc;

// One row pairs a text with both results of reading it. A refused text shows the default volume 25
// and a full line; an accepted one shows its own number and an empty line.
struct VolumeCase {
    const char* name;
    const char* text;  // null: not set
    int volume;
    // Compared whole, so a change in the wording, the quoting or the default has to be made in
    // each refused row.
    const char* complaint;  // empty: none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VolumeCase. Without it a failing row would be shown as the raw bytes of the struct instead of
// its name.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

class VolumeText : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeText, GivesTheVolumeOrTheDefaultWithOneLine) {
    const VolumeCase& c = GetParam();
    // The name given here opens the complaint, so it has to be the same word the rows' expected
    // lines start with.
    SettingRead<int> r = read_volume("SESTICA_VOLUME", c.text);
    // An unset row and a refused row both give 25, so the value alone can't tell them apart; the
    // complaint checked next does.
    EXPECT_EQ(r.value, c.volume);
    EXPECT_EQ(r.complaint, c.complaint);
}

// The rows pin down digits only: "007" is 7, but a sign, a blank on either side, a fraction or a
// percent sign is refused whole. "1e99" would give 1 to a reader that stops at the first
// non-digit, and the twenty nines don't fit 64 bits, so the range check has to survive overflow.
// In control_bytes the text holds a real newline and escape byte, while the raw string expects the
// visible characters \x0A and \x1B. Row names become part of the test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, VolumeText,
    ::testing::Values(
        VolumeCase{"unset", nullptr, 25, ""}, VolumeCase{"zero", "0", 0, ""}, VolumeCase{"half", "50", 50, ""},
        VolumeCase{"full", "100", 100, ""}, VolumeCase{"leading_zeros", "007", 7, ""},
        VolumeCase{"empty", "", 25, R"(SESTICA_VOLUME "" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"word", "abc", 25, R"(SESTICA_VOLUME "abc" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"exponent", "1e99", 25, R"(SESTICA_VOLUME "1e99" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"trailing_blank", "50 ", 25,
                   R"(SESTICA_VOLUME "50 " is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"leading_blank", " 50", 25,
                   R"(SESTICA_VOLUME " 50" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"negative", "-5", 25, R"(SESTICA_VOLUME "-5" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"plus_sign", "+50", 25, R"(SESTICA_VOLUME "+50" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"above_full", "101", 25, R"(SESTICA_VOLUME "101" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"past_any_integer", "99999999999999999999", 25,
                   R"(SESTICA_VOLUME "99999999999999999999" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"fraction", "50.5", 25, R"(SESTICA_VOLUME "50.5" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"percent", "50%", 25, R"(SESTICA_VOLUME "50%" is not a whole number from 0 to 100; using 25)"},
        VolumeCase{"control_bytes", "5\n\x1b", 25,
                   R"(SESTICA_VOLUME "5\x0A\x1B" is not a whole number from 0 to 100; using 25)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same reader is used under more than one name: the desktop's variable in the rows above, and
// the page's parameter here. A name fixed inside the reader would pass those rows and fail this
// test.
TEST(Settings, VolumeComplaintNamesTheSettingItWasGiven) {
    EXPECT_EQ(read_volume("volume", "loud").complaint, R"(volume "loud" is not a whole number from 0 to 100; using 25)");
}

// Two switches share this row type; the variable decides which reader gets the text.
struct SwitchCase {
    const char* name;
    const char* variable;
    const char* text;
    // For SESTICA_ASPECT true means square pixels and false means 4:3. Both switches default to
    // false, so a refused text gives the same value as "0" or "4:3" and differs only in its
    // complaint.
    bool value;
    const char* complaint;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchText : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchText, GivesItsValueOrTheDefaultWithOneLine) {
    const SwitchCase& c = GetParam();
    // Any variable other than SESTICA_FULLSCREEN goes to read_square_pixels, so rows for a third
    // switch need a branch of their own here. The readers are not given the name; the one in the
    // complaint is their own.
    SettingRead<bool> r = std::string(c.variable) == "SESTICA_FULLSCREEN" ? read_fullscreen(c.text)
                                                                           : read_square_pixels(c.text);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.complaint, c.complaint);
}

// Only the exact words count: "1 " with a blank, "true" and the capital in "Square" are refused.
// An empty text is not the same as an unset one: null gives the default silently, "" gives it with
// a line.
INSTANTIATE_TEST_SUITE_P(
    Settings, SwitchText,
    ::testing::Values(
        SwitchCase{"fullscreen_unset", "SESTICA_FULLSCREEN", nullptr, false, ""},
        SwitchCase{"fullscreen_on", "SESTICA_FULLSCREEN", "1", true, ""},
        SwitchCase{"fullscreen_off", "SESTICA_FULLSCREEN", "0", false, ""},
        SwitchCase{"fullscreen_two", "SESTICA_FULLSCREEN", "2", false, R"(SESTICA_FULLSCREEN "2" is not 1 or 0; using 0)"},
        SwitchCase{"fullscreen_yes", "SESTICA_FULLSCREEN", "yes", false,
                   R"(SESTICA_FULLSCREEN "yes" is not 1 or 0; using 0)"},
        SwitchCase{"fullscreen_true", "SESTICA_FULLSCREEN", "true", false,
                   R"(SESTICA_FULLSCREEN "true" is not 1 or 0; using 0)"},
        SwitchCase{"fullscreen_blank_after", "SESTICA_FULLSCREEN", "1 ", false,
                   R"(SESTICA_FULLSCREEN "1 " is not 1 or 0; using 0)"},
        SwitchCase{"fullscreen_empty", "SESTICA_FULLSCREEN", "", false, R"(SESTICA_FULLSCREEN "" is not 1 or 0; using 0)"},
        SwitchCase{"aspect_unset", "SESTICA_ASPECT", nullptr, false, ""},
        SwitchCase{"aspect_square", "SESTICA_ASPECT", "square", true, ""},
        SwitchCase{"aspect_monitor", "SESTICA_ASPECT", "4:3", false, ""},
        SwitchCase{"aspect_junk", "SESTICA_ASPECT", "junk", false,
                   R"(SESTICA_ASPECT "junk" is not square or 4:3; using 4:3)"},
        SwitchCase{"aspect_capital", "SESTICA_ASPECT", "Square", false,
                   R"(SESTICA_ASPECT "Square" is not square or 4:3; using 4:3)"},
        SwitchCase{"aspect_one", "SESTICA_ASPECT", "1", false, R"(SESTICA_ASPECT "1" is not square or 4:3; using 4:3)"},
        SwitchCase{"aspect_utf8", "SESTICA_ASPECT", "kvadrat\xc4\x8d", false,
                   R"(SESTICA_ASPECT "kvadrat\xC4\x8D" is not square or 4:3; using 4:3)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected line is not stored, since it differs between rows only in the quoted text; the test
// builds it.
struct VideoMemoryCase {
    const char* name;
    const char* text;  // null: not given
    int kib;
    bool named;  // whether the text is refused with a line
};

void PrintTo(const VideoMemoryCase& c, std::ostream* out) { *out << c.name; }

class VideoMemoryText : public ::testing::TestWithParam<VideoMemoryCase> {};

// Some rows catch a particular wrong way to read numbers. 4294967360 is 2^32 + 64, so cut to 32
// bits it would pass as 64. "0x100" is 256 in hexadecimal, the same as the default, so only its
// complaint shows that it was refused. 15 and 1048577 lie one step outside the range whose ends,
// 16 and 1048576, are taken.
TEST_P(VideoMemoryText, GivesTheSizeOrTheDefaultWithOneLine) {
    const VideoMemoryCase& c = GetParam();
    SettingRead<int> r = read_video_memory("video-memory", c.text);
    EXPECT_EQ(r.value, c.kib);
    // A row with a null text must have named false, because the expected line makes a std::string
    // from the text and that is undefined for a null pointer. The text is also put in unescaped,
    // so a refused text here may hold only printable characters without quotes or backslashes.
    if (c.named)
        EXPECT_EQ(r.complaint,
                  "video-memory \"" + std::string(c.text) + "\" is not a whole number from 16 to 1048576; using 256");
    else
        EXPECT_EQ(r.complaint, "");
}

// The page's ?video-memory= as a browser hands it over, and the values a
// script's video-memory line takes.
INSTANTIATE_TEST_SUITE_P(
    Settings, VideoMemoryText,
    ::testing::Values(VideoMemoryCase{"unset", nullptr, 256, false}, VideoMemoryCase{"least", "16", 16, false},
                      VideoMemoryCase{"small", "64", 64, false}, VideoMemoryCase{"leading_zeros", "0064", 64, false},
                      VideoMemoryCase{"most", "1048576", 1048576, false},
                      VideoMemoryCase{"exponent", "1e9", 256, true}, VideoMemoryCase{"hex", "0x100", 256, true},
                      VideoMemoryCase{"past_32_bits", "4294967360", 256, true},
                      VideoMemoryCase{"past_64_bits", "99999999999999999999", 256, true},
                      VideoMemoryCase{"trailing_letters", "64abc", 256, true},
                      VideoMemoryCase{"word", "abc", 256, true}, VideoMemoryCase{"infinity", "Infinity", 256, true},
                      VideoMemoryCase{"negative", "-1", 256, true}, VideoMemoryCase{"zero", "0", 256, true},
                      VideoMemoryCase{"below_least", "15", 256, true},
                      VideoMemoryCase{"past_most", "1048577", 256, true}, VideoMemoryCase{"empty", "", 256, true},
                      VideoMemoryCase{"fraction", "64.0", 256, true}, VideoMemoryCase{"blank", " 64", 256, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct PageCase {
    const char* name;
    // A list of pairs rather than a map, because a name given twice and the order of unknown names
    // both matter to the result. The values are std::string so that one can hold a NUL: "64"
    // followed by a NUL must be refused, though cut at the NUL it would read as a valid 64.
    std::vector<std::pair<std::string, std::string>> parameters;
    PageSettings expected;  // complaints: the lines, in order
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class PageParameters : public ::testing::TestWithParam<PageCase> {};

// Compares field by field, so a failure names the setting that differs. A field added to
// PageSettings goes unchecked until it gets a line here and a parameter in page().
TEST_P(PageParameters, EachIsReadByItsRuleAndEveryRefusalNamed) {
    const PageCase& c = GetParam();
    PageSettings s = read_page_settings(c.parameters);
    EXPECT_EQ(s.volume, c.expected.volume);
    EXPECT_EQ(s.video_memory_kib, c.expected.video_memory_kib);
    EXPECT_EQ(s.tracing, c.expected.tracing);
    EXPECT_EQ(s.trace_window, c.expected.trace_window);
    EXPECT_EQ(s.record, c.expected.record);
    // No value and an empty value are different results: without the parameter this is nullopt,
    // while a bare replay gives an empty string, which stands for a replay chosen on the page.
    EXPECT_EQ(s.replay, c.expected.replay);
    // The whole list is compared, so an extra, missing or reordered line fails. Refused settings
    // come in a fixed order, not as given: with video-memory before volume in the parameters, the
    // volume line still comes first.
    EXPECT_EQ(s.complaints, c.expected.complaints);
}

// Takes each compared field without defaults, so every row spells out its complete result. The
// volume and the KiB are both plain ints next to each other, and swapping them would compile.
PageSettings page(int volume, int kib, bool tracing, int window, bool record, std::optional<std::string> replay,
                  std::vector<std::string> complaints) {
    PageSettings s;
    s.volume = volume;
    s.video_memory_kib = kib;
    s.tracing = tracing;
    s.trace_window = window;
    s.record = record;
    s.replay = std::move(replay);
    s.complaints = std::move(complaints);
    return s;
}

// A single bad value and a repeated name are treated differently. trace=0 still turns tracing on,
// with the default window of 10000, but trace given twice leaves it off. Repeats are refused even
// when equal, as with "64" and "64", and neither value is then checked: the replay pair gets one
// line for the repetition and none for "../x.script". Names are case-sensitive, so embed is passed
// over silently while "Embed" is reported.
INSTANTIATE_TEST_SUITE_P(
    Settings, PageParameters,
    ::testing::Values(
        PageCase{"none", {}, page(25, 256, false, 10000, false, std::nullopt, {})},
        PageCase{"all_given",
                 {{"trace", ""}, {"volume", "60"}, {"video-memory", "64"}, {"record", ""}, {"replay", "s/a.script"}},
                 page(60, 64, true, 10000, true, "s/a.script", {})},
        PageCase{"trace_window", {{"trace", "500"}}, page(25, 256, true, 500, false, std::nullopt, {})},
        PageCase{"trace_window_refused",
                 {{"trace", "0"}},
                 page(25, 256, true, 10000, false, std::nullopt,
                      {R"(trace "0" is not a whole number from 1 to 1000000; using 10000)"})},
        PageCase{"replay_chosen_on_the_page", {{"replay", ""}}, page(25, 256, false, 10000, false, "", {})},
        PageCase{"values_refused",
                 {{"volume", "loud"}, {"video-memory", "1e9"}, {"record", "yes"}},
                 page(25, 256, false, 10000, false, std::nullopt,
                      {R"(volume "loud" is not a whole number from 0 to 100; using 25)",
                       R"(video-memory "1e9" is not a whole number from 16 to 1048576; using 256)",
                       R"(record "yes" is not empty (record takes no value); not recording)"})},
        PageCase{"duplicates_refused_whole",
                 {{"video-memory", "64"}, {"volume", "10"}, {"video-memory", "64"}, {"trace", ""}, {"trace", "5"},
                  {"volume", "20"}},
                 page(25, 256, false, 10000, false, std::nullopt,
                      {R"(volume is given 2 times ("10", "20"); using 25)",
                       R"(video-memory is given 2 times ("64", "64"); using 256)",
                       R"(trace is given 2 times ("", "5"); not tracing)"})},
        PageCase{"replay_outside_the_site",
                 {{"replay", "../x.script"}, {"replay", "x"}},
                 page(25, 256, false, 10000, false, std::nullopt,
                      {R"(replay is given 2 times ("../x.script", "x"); not replaying)"})},
        PageCase{"names_not_settings",
                 {{"colour", "red"}, {"Volume", "5"}, {"\x1b[31m", ""}},
                 page(25, 256, false, 10000, false, std::nullopt,
                      {R"("colour" is no setting of this page; left out)",
                       R"("Volume" is no setting of this page; left out)",
                       R"("\x1B[31m" is no setting of this page; left out)"})},
        PageCase{"the_pages_own_parameters_left_to_it",
                 {{"controls", ""}, {"embed", ""}, {"host", "https://example.org"}, {"Embed", ""}},
                 page(25, 256, false, 10000, false, std::nullopt,
                      {R"("Embed" is no setting of this page; left out)"})},
        PageCase{"a_value_with_a_nul",
                 {{"video-memory", std::string("64\0", 3)}},
                 page(25, 256, false, 10000, false, std::nullopt,
                      {R"(video-memory "64\x00" is not a whole number from 16 to 1048576; using 256)"})}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplayNameCase {
    const char* text;
    // Whether the name is kept; a name that isn't must leave exactly one complaint.
    bool taken;
};

// The accepted names use only letters, digits, dots, hyphens, underscores and single slashes
// between parts. Parts that are empty, "." or ".." are refused, and so is a leading slash, which
// rules out absolute paths and other hosts. Refusing the percent sign keeps an encoded slash such
// as %2F from getting past the check on parts.
TEST(Settings, AReplayIsOnlyAFileOfTheSite) {
    for (ReplayNameCase c : {ReplayNameCase{"session.script", true}, ReplayNameCase{"scripts/a-1_b.script", true},
                             ReplayNameCase{"..", false}, ReplayNameCase{"../x", false}, ReplayNameCase{"a/../x", false},
                             ReplayNameCase{"./x", false}, ReplayNameCase{"/etc/passwd", false},
                             ReplayNameCase{"a//b", false}, ReplayNameCase{"a/", false},
                             ReplayNameCase{"https://example.org/x", false}, ReplayNameCase{"//example.org/x", false},
                             ReplayNameCase{"x?y", false}, ReplayNameCase{"x#y", false}, ReplayNameCase{"a b", false},
                             ReplayNameCase{"a%2Fb", false}, ReplayNameCase{"\xc4\x8d", false}}) {
        PageSettings s = read_page_settings({{"replay", c.text}});
        // Together with the next check this ties the two results: a replay is held exactly when
        // nothing was complained of.
        EXPECT_EQ(s.replay.has_value(), c.taken) << c.text;
        EXPECT_EQ(s.complaints.empty(), c.taken) << c.text;
        if (!c.taken) {
            // ASSERT rather than EXPECT, since the next line reads the first complaint and must
            // not run on an empty list.
            ASSERT_EQ(s.complaints.size(), 1u);
            EXPECT_NE(s.complaints[0].find("is not the name of a file of the site; not replaying"), std::string::npos);
        }
    }
    // 256 letters with nothing else wrong, so the length alone is the reason for the refusal.
    EXPECT_FALSE(read_page_settings({{"replay", std::string(256, 'a')}}).replay.has_value()) << "too long a name";
}

// The environment the desktop reads, as a table; what it lacks is not set.
std::map<std::string, std::string> environment;

// Uses find, not operator[], which would insert an empty string for a missing name and turn "not
// set" into "set to nothing", a case that earns a complaint. The pointer belongs to the map's
// string and is good only until that entry changes or the table is assigned again.
const char* look_up(const char* name) {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(Settings, DesktopReadsEachVariableAndSaysWhichWereNotUnderstood) {
    // One good value between two kinds of bad ones: the refusals must not keep fullscreen from
    // being taken.
    environment = {{"SESTICA_FULLSCREEN", "1"}, {"SESTICA_ASPECT", "junk"}, {"SESTICA_VOLUME", "1e99"}};
    DesktopSettings s = read_desktop_settings(look_up);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.square_pixels);
    EXPECT_EQ(s.volume, 25);
    // Stops the test here if the count is wrong, as the two lines below index the list. The
    // aspect's complaint is expected before the volume's.
    ASSERT_EQ(s.complaints.size(), 2u);
    EXPECT_EQ(s.complaints[0], R"(SESTICA_ASPECT "junk" is not square or 4:3; using 4:3)");
    EXPECT_EQ(s.complaints[1], R"(SESTICA_VOLUME "1e99" is not a whole number from 0 to 100; using 25)");

    // Assigning replaces the whole table, so SESTICA_FULLSCREEN is now unset. The second read must
    // therefore give false and no complaints, which shows that nothing is carried over from the
    // first.
    environment = {{"SESTICA_ASPECT", "square"}, {"SESTICA_VOLUME", "80"}};
    s = read_desktop_settings(look_up);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.square_pixels);
    EXPECT_EQ(s.volume, 80);
    EXPECT_TRUE(s.complaints.empty());
}

}  // namespace
