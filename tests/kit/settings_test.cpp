// The settings from outside read from their texts: each value taken as it
// is, anything else the default and one line naming the setting, the text
// and the default.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "kit/settings.h"

namespace {

using namespace svc;

struct VolumeCase {
    const char* name;
    const char* text;  // null: not set
    int volume;
    const char* complaint;  // empty: none
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

class VolumeText : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeText, GivesTheVolumeOrTheDefaultWithOneLine) {
    const VolumeCase& c = GetParam();
    SettingRead<int> r = read_volume("SESTICA_VOLUME", c.text);
    EXPECT_EQ(r.value, c.volume);
    EXPECT_EQ(r.complaint, c.complaint);
}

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

TEST(Settings, VolumeComplaintNamesTheSettingItWasGiven) {
    EXPECT_EQ(read_volume("volume", "loud").complaint, R"(volume "loud" is not a whole number from 0 to 100; using 25)");
}

struct SwitchCase {
    const char* name;
    const char* variable;
    const char* text;
    bool value;
    const char* complaint;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchText : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchText, GivesItsValueOrTheDefaultWithOneLine) {
    const SwitchCase& c = GetParam();
    SettingRead<bool> r = std::string(c.variable) == "SESTICA_FULLSCREEN" ? read_fullscreen(c.text)
                                                                           : read_square_pixels(c.text);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.complaint, c.complaint);
}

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

// The environment the desktop reads, as a table; what it lacks is not set.
std::map<std::string, std::string> environment;

const char* look_up(const char* name) {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(Settings, DesktopReadsEachVariableAndSaysWhichWereNotUnderstood) {
    environment = {{"SESTICA_FULLSCREEN", "1"}, {"SESTICA_ASPECT", "junk"}, {"SESTICA_VOLUME", "1e99"}};
    DesktopSettings s = read_desktop_settings(look_up);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.square_pixels);
    EXPECT_EQ(s.volume, 25);
    ASSERT_EQ(s.complaints.size(), 2u);
    EXPECT_EQ(s.complaints[0], R"(SESTICA_ASPECT "junk" is not square or 4:3; using 4:3)");
    EXPECT_EQ(s.complaints[1], R"(SESTICA_VOLUME "1e99" is not a whole number from 0 to 100; using 25)");

    environment = {{"SESTICA_ASPECT", "square"}, {"SESTICA_VOLUME", "80"}};
    s = read_desktop_settings(look_up);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.square_pixels);
    EXPECT_EQ(s.volume, 80);
    EXPECT_TRUE(s.complaints.empty());
}

}  // namespace
