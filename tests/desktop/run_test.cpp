// End to end: the real programs in a real X server, driven with xdotool.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "kit/backend.h"
#include "xsession.h"

namespace {

using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::type_keys;
using desktop_test::XServer;
using testing_support::Picture;
using desktop_test::Box;
using desktop_test::box_of;
using desktop_test::Rgb8;
using desktop_test::yellowish;

TEST(DesktopRun, LufrinShowsADieAndEscEndsItWithStatusZero) {
    NEED_PROGRAM("lufrin");
    XServer x;
    NEED_SERVER(x);
    Program p("lufrin", x);
    unsigned long w = x.wait_for_window("lufrin");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    Picture shot = x.screenshot();
    // The die: a white square of 201 pixels a side with black pips on it.
    int longest = 0;
    for (int y = 0; y < shot.height; ++y) {
        int run = 0;
        for (int xx = 0; xx < shot.width; ++xx) {
            run = shot.at(xx, y) == Rgb8{255, 255, 255} ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GE(longest, 199);
    EXPECT_LE(longest, 203);
    Box white = box_of(shot, [](const Rgb8& c) { return c == Rgb8{255, 255, 255}; });
    EXPECT_GT(white.count, 20000);
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_FALSE(x.window_exists("lufrin"));
}

TEST(DesktopRun, TarvelOpensUnderThePointerKeepsRunningAndEndsOnOneMove) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    // The pointer stands where the window will open.
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x);
    ASSERT_NE(x.wait_for_window("tarvel"), 0u) << p.error_output();
    pause_for(2.0);
    ASSERT_TRUE(p.running()) << "ended without a move: " << p.error_output();
    x.xdotool("mousemove_relative -- 3 2");
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
}

// A button pressed over the picture is a change of the driver's button
// word: it ends tarvel at once, and serpak once its first segment is over.
struct ButtonCase {
    const char* program;
    double settle;   // seconds before the press
    const char* button;
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.program << " button " << c.button; }

class DesktopButton : public testing::TestWithParam<ButtonCase> {};

TEST_P(DesktopButton, APressOverThePictureEndsTheProgram) {
    const ButtonCase& c = GetParam();
    NEED_PROGRAM(c.program);
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p(c.program, x);
    ASSERT_NE(x.wait_for_window(c.program), 0u) << p.error_output();
    pause_for(c.settle);
    ASSERT_TRUE(p.running()) << p.error_output();
    // Held for a while, as a hand holds it (a tap is the next test's).
    x.xdotool(std::string("mousedown ") + c.button);
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
    x.xdotool(std::string("mouseup ") + c.button);
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopButton,
                         testing::Values(ButtonCase{"tarvel", 1.5, "1"}, ButtonCase{"tarvel", 1.5, "3"},
                                         ButtonCase{"serpak", 2.0, "1"}),
                         [](const testing::TestParamInfo<ButtonCase>& i) {
                             return std::string(i.param.program) + "_button" + i.param.button;
                         });

TEST(DesktopRun, TarvelDialIsRoundOnScreen) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 5 5");
    Program p("tarvel", x);
    ASSERT_NE(x.wait_for_window("tarvel"), 0u) << p.error_output();
    pause_for(1.0);
    Box ring = box_of(x.screenshot(), yellowish);
    ASSERT_GT(ring.count, 200) << "no yellow ring on the screen";
    double ratio = double(ring.width()) / ring.height();
    EXPECT_NEAR(ratio, 1.0, 0.02) << ring.width() << "x" << ring.height();
    // With square pixels the 350 lines are not stretched: a flat dial.
    Program flat("tarvel", x, {"SESTICA_ASPECT=square"});
    pause_for(1.5);
    ASSERT_TRUE(flat.running());
    p.signal(SIGTERM);
    p.wait_exit(3);
    pause_for(0.5);
    Box flat_ring = box_of(x.screenshot(), yellowish);
    ASSERT_GT(flat_ring.count, 200);
    // Mode 9 draws circles 187/256 as high as wide in its own pixels.
    EXPECT_NEAR(double(flat_ring.height()) / flat_ring.width(), 187.0 / 256, 0.02);
    flat.signal(SIGTERM);
}

using Geometry = XServer::Geometry;

// A resized window shows the picture at 4:3, as large as the window
// allows, centred between black bars; the window growing under a pointer
// that stands still is no move of the mouse.
class DesktopResize : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DesktopResize, TarvelRunsOnWithItsDialRoundAndLetterboxed) {
    const auto [width, height] = GetParam();
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    // Outside the window as it opens, inside it once resized.
    x.xdotool("mousemove 1000 720");
    Program p("tarvel", x);
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    Geometry before = x.geometry(w);
    ASSERT_EQ(before.width, 640);
    Box small = box_of(x.screenshot(), yellowish);
    ASSERT_GT(small.count, 200) << "no yellow ring on the screen";
    // Centred on the screen, so that the middle of a window larger than
    // the screen is seen.
    std::string id = std::to_string(w);
    x.xdotool("windowsize " + id + " " + std::to_string(width) + " " + std::to_string(height));
    x.xdotool("windowmove -- " + id + " " + std::to_string(512 - width / 2) + " " + std::to_string(384 - height / 2));
    pause_for(1.0);
    ASSERT_TRUE(p.running()) << "a resize ended it: " << p.error_output();
    Geometry g = x.geometry(w);
    ASSERT_EQ(g.width, width);
    ASSERT_EQ(g.height, height);
    Picture shot = x.screenshot();
    Box ring = box_of(shot, yellowish);
    ASSERT_GT(ring.count, 200) << "no yellow ring after the resize";
    EXPECT_NEAR(double(ring.width()) / ring.height(), 1.0, 0.02) << ring.width() << "x" << ring.height();
    // Where the picture must be: the largest 4:3 inside the window, centred.
    int pw = std::min(width, height * 4 / 3), ph = std::min(height, width * 3 / 4);
    int px = g.x + (width - pw) / 2, py = g.y + (height - ph) / 2;
    double scale = pw / 640.0;
    EXPECT_NEAR(ring.height(), small.height() * scale, small.height() * scale * 0.03);
    EXPECT_GT(ring.height(), small.height());
    double centre_x = px + ((small.left + small.right) / 2.0 - before.x) * scale;
    double centre_y = py + ((small.top + small.bottom) / 2.0 - before.y) * scale;
    EXPECT_NEAR((ring.left + ring.right) / 2.0, centre_x, 2 * scale);
    EXPECT_NEAR((ring.top + ring.bottom) / 2.0, centre_y, 2 * scale);
    // The bars: the rest of the window, as far as the screen shows it, is black.
    long lit = 0, bar = 0;
    for (int y = std::max(g.y, 0); y < std::min(g.y + height, shot.height); ++y)
        for (int xx = std::max(g.x, 0); xx < std::min(g.x + width, shot.width); ++xx)
            if (xx < px || xx >= px + pw || y < py || y >= py + ph) {
                ++bar;
                if (shot.at(xx, y) != Rgb8{0, 0, 0}) ++lit;
            }
    EXPECT_EQ(lit, 0) << "of " << bar << " bar pixels";
    if (width * 3 != height * 4) {
        EXPECT_GT(bar, 10000);
    }
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(3), 143);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DesktopResize, testing::Values(std::pair{1280, 960}, std::pair{1000, 700}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& i) {
                             return std::to_string(i.param.first) + "x" + std::to_string(i.param.second);
                         });

// The window's hot keys never reach the program: tarvel, which ends on
// any key, runs on and still shows its clock, and ends on the next key.
struct HotKeyCase {
    const char* keys;
    int capture_width = 0, capture_height = 0;  // of Pictures/sestica/tarvel_000.png, if it writes one
};

void PrintTo(const HotKeyCase& c, std::ostream* out) { *out << c.keys; }

class DesktopHotKey : public testing::TestWithParam<HotKeyCase> {};

TEST_P(DesktopHotKey, NeverReachesTarvel) {
    const HotKeyCase& c = GetParam();
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 5 5");
    Program p("tarvel", x);
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    type_keys(x, w, c.keys);
    pause_for(1.0);
    ASSERT_TRUE(p.running()) << c.keys << " reached the program: " << p.error_output();
    Box ring = box_of(x.screenshot(), yellowish);
    ASSERT_GT(ring.count, 200) << "no clock on the screen after " << c.keys;
    EXPECT_NEAR(double(ring.width()) / ring.height(), 1.0, 0.02) << ring.width() << "x" << ring.height();
    std::string path = p.capture("tarvel_000.png");
    bool captures = c.capture_width > 0;
    EXPECT_EQ(std::filesystem::exists(path), captures) << p.error_output();
    if (captures) {
        EXPECT_NE(p.error_output().find("picture saved to \"" + path + "\""), std::string::npos) << p.error_output();
        Picture saved = testing_support::read_picture(path);
        EXPECT_EQ(saved.width, c.capture_width);
        EXPECT_EQ(saved.height, c.capture_height);
        EXPECT_GT(box_of(saved, yellowish).count, 200);
    }
    // The keyboard is the program's: any other key ends it.
    type_keys(x, w, "space");
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Keys, DesktopHotKey,
                         testing::Values(HotKeyCase{"alt+Return alt+Return"}, HotKeyCase{"ctrl+F5", 1280, 960},
                                         HotKeyCase{"Print", 1280, 960}, HotKeyCase{"ctrl+shift+F5", 640, 350},
                                         HotKeyCase{"ctrl+F6 ctrl+F6"}, HotKeyCase{"ctrl+F7 ctrl+F7"},
                                         HotKeyCase{"ctrl+F8 ctrl+F9"}),
                         [](const testing::TestParamInfo<HotKeyCase>& i) {
                             std::string name;
                             for (const char* k = i.param.keys; *k; ++k)
                                 if (std::isalnum(static_cast<unsigned char>(*k))) name += *k;
                             return name;
                         });

TEST(DesktopRun, QuimboEndsWhenItsWindowIsClosed) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x);
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    x.xdotool("mousemove_relative -- 40 40");
    pause_for(0.5);
    ASSERT_TRUE(p.running()) << "quimbo ignores the mouse";
    ASSERT_TRUE(x.close_window(w));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

TEST(DesktopRun, CtrlF5SavesTheShownPictureAtFourToThree) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x);
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    type_keys(x, w, "ctrl+F5");
    pause_for(1.0);
    std::string path = p.capture("quimbo_000.png");
    ASSERT_TRUE(std::filesystem::exists(path)) << p.error_output();
    EXPECT_NE(p.error_output().find("picture saved to \"" + path + "\""), std::string::npos) << p.error_output();
    Picture shot = testing_support::read_picture(path);
    EXPECT_EQ(shot.width * 3, shot.height * 4);
    Box ring = box_of(shot, yellowish);
    ASSERT_GT(ring.count, 200);
    EXPECT_NEAR(double(ring.width()) / ring.height(), 1.0, 0.02);
    // The hot key is the window's: quimbo, which ends only on Esc, runs on.
    EXPECT_TRUE(p.running());
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0);
}

TEST(DesktopRun, SerpakScreenColourChangesFromShotToShot) {
    NEED_PROGRAM("serpak");
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 1000 700");
    Program p("serpak", x);
    ASSERT_NE(x.wait_for_window("serpak"), 0u) << p.error_output();
    pause_for(0.5);
    std::vector<Rgb8> seen;
    for (int i = 0; i < 3; ++i) {
        Picture shot = x.screenshot();
        seen.push_back(shot.at(512, 384));
        pause_for(0.4);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_TRUE(p.running());
}

// Zero crossings of the loud part of `samples`: its start, length and pitch.
struct Heard {
    long start = -1, length = 0;
    double hz = 0;
};

Heard loudest_tone(const std::vector<float>& s, int rate) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    Heard h;
    if (peak <= 0) return h;
    long first = -1, last = -1;
    // The first tone: up to the first 5 ms without sound.
    for (long i = 0; i < long(s.size()); ++i)
        if (std::fabs(s[std::size_t(i)]) > 0.05f * peak) {
            if (first >= 0 && i - last > rate / 200) break;
            if (first < 0) first = i;
            last = i;
        }
    h.start = first;
    h.length = last - first + 1;
    int crossings = 0;
    for (long i = first + 1; i <= last; ++i)
        if ((s[std::size_t(i - 1)] < 0) != (s[std::size_t(i)] < 0)) ++crossings;
    h.hz = crossings / 2.0 / (double(h.length) / rate);
    return h;
}

// A WAV file as the desktop writes it: 16-bit PCM mono. `samples` are the
// ones its header names; `file_samples` all the file holds.
struct Wav {
    bool valid = false;
    std::string fault;
    int rate = 0;
    std::vector<float> samples;
    std::size_t file_samples = 0;
};

Wav read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), {}};
    Wav w;
    auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(data[at])) | unsigned(std::uint8_t(data[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (data.size() < 44) {
        w.fault = "shorter than a header: " + std::to_string(data.size()) + " bytes";
        return w;
    }
    if (data.substr(0, 4) != "RIFF" || data.substr(8, 8) != "WAVEfmt " || data.substr(36, 4) != "data" ||
        u16(20) != 1 || u16(22) != 1 || u16(34) != 16) {
        w.fault = "not a 16-bit PCM mono WAV header";
        return w;
    }
    std::size_t named = u32(40);
    if (u32(4) != 36 + named) {
        w.fault = "RIFF size " + std::to_string(u32(4)) + " for a data size of " + std::to_string(named);
        return w;
    }
    if (44 + named > data.size()) {
        w.fault = "the header names " + std::to_string(named) + " bytes, the file has " + std::to_string(data.size() - 44);
        return w;
    }
    w.rate = int(u32(24));
    w.file_samples = (data.size() - 44) / 2;
    for (std::size_t at = 44; at + 1 < 44 + named; at += 2) w.samples.push_back(float(std::int16_t(u16(at))) / 32767);
    w.valid = w.rate > 8000;
    if (!w.valid) w.fault = "rate " + std::to_string(w.rate);
    return w;
}

TEST(DesktopRun, MondelAfterFifteenKeysSoundsItsCAt523HzForTheNoteLength) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "a b c d e f g h i j k l m n o");
    pause_for(1.0);
    // SDL's disk driver writes what the sound device plays, at its pace:
    // while nothing sounds the device sleeps, so the file stays (almost)
    // empty, where a running device would have written 1.5 s of silence.
    std::vector<float> before = p.audio();
    EXPECT_LT(before.size(), 4800u) << "the sound device ran while nothing sounded";
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](float v) { return v == 0; })) << "sound before a note";
    x.xdotool("key a");
    pause_for(1.0);
    type_keys(x, w, "Escape");
    ASSERT_EQ(p.wait_exit(5), 0) << p.error_output();
    // Read once the program has ended: the driver's file is buffered.
    std::vector<float> after = p.audio();
    Heard h = loudest_tone(after, 48000);
    ASSERT_GE(h.start, 0) << "no sound in the captured audio";
    EXPECT_NEAR(h.hz, 523, 4) << h.length << " samples";
    // T120 L50: 16 units, of which the note sounds 14: 36.0 ms.
    double expected = 14 * svc::sound_unit * 48000;
    EXPECT_NEAR(double(h.length), expected, expected * 0.03) << h.length << " samples at " << h.hz << " Hz";
    // After the note the device sleeps again: the second and more to the
    // end add only the blocks the device plays out as it closes.
    EXPECT_LT(double(after.size() - before.size()), expected + 9600) << "the sound device ran on after the note";
}

TEST(DesktopRun, CtrlF6RecordsMondelsCAt523HzToAWav) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    pause_for(0.3);
    x.xdotool("key --delay 60 a b c d e f g h i j k l m n o");
    pause_for(1.0);
    x.xdotool("key a");
    pause_for(1.0);
    x.xdotool("key ctrl+F6");
    pause_for(0.5);
    std::string err = p.error_output();
    std::string path = p.capture("mondel_000.wav");
    ASSERT_TRUE(std::filesystem::exists(path)) << err;
    EXPECT_NE(err.find("recording saved to \"" + path + "\""), std::string::npos) << err;
    ASSERT_TRUE(p.running()) << err;
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();

    Wav wav = read_wav(path);
    ASSERT_TRUE(wav.valid) << wav.fault;
    EXPECT_EQ(wav.samples.size(), wav.file_samples) << "the header does not name every sample";
    int rate = wav.rate;
    const std::vector<float>& samples = wav.samples;
    // From the first Ctrl+F6 to the second: about three seconds.
    EXPECT_GT(double(samples.size()) / rate, 2.0);
    Heard h = loudest_tone(samples, rate);
    ASSERT_GE(h.start, 0) << "no sound in the recording";
    EXPECT_NEAR(h.hz, 523, 4) << h.length << " samples";
}

// Without a display to reach the run ends with one line of ours naming
// what it looked for, quoted as every outside text is, and status 1.
struct NoDisplayCase {
    const char* name;
    std::vector<std::string> environment;
    const char* named;  // in the line
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class DesktopNoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(DesktopNoDisplay, GivesOneLineNamingItAndStatusOne) {
    const NoDisplayCase& c = GetParam();
    NEED_PROGRAM("lufrin");
    XServer x;
    Program p("lufrin", x, c.environment);
    EXPECT_EQ(p.wait_exit(10), 1);
    std::string err = p.error_output();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("lufrin: cannot open a window, ", 0), 0u) << err;
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_TRUE(std::all_of(err.begin(), err.end(), [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }))
        << "a raw byte from outside: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopNoDisplay,
    testing::Values(NoDisplayCase{"none_set", {"DISPLAY", "WAYLAND_DISPLAY"}, "DISPLAY and WAYLAND_DISPLAY are not set"},
                    NoDisplayCase{"x_display_unreachable", {"DISPLAY=:977", "WAYLAND_DISPLAY"}, "\":977\" (DISPLAY)"},
                    NoDisplayCase{"both_unreachable", {"DISPLAY=:977", "WAYLAND_DISPLAY=nowhere-9"},
                                  "the display \":977\" (DISPLAY) nor the Wayland display \"nowhere-9\" (WAYLAND_DISPLAY)"},
                    NoDisplayCase{"escapes_in_display", {"DISPLAY=\x1b]0;pwned\a\x1b[31m:99", "WAYLAND_DISPLAY"},
                                  "\"\\x1B]0;pwned\\x07\\x1B[31m:99\" (DISPLAY)"},
                    NoDisplayCase{"escapes_in_wayland_display", {"DISPLAY", "WAYLAND_DISPLAY=\x1b[2J\x1b]2;x\a"},
                                  "\"\\x1B[2J\\x1B]2;x\\x07\" (WAYLAND_DISPLAY)"},
                    NoDisplayCase{"escapes_in_video_driver", {"SDL_VIDEODRIVER=\x1b[31mx11\x1b[0m"},
                                  "of SDL_VIDEODRIVER=\"\\x1B[31mx11\\x1B[0m\""}),
    [](const testing::TestParamInfo<NoDisplayCase>& i) { return std::string(i.param.name); });

TEST(DesktopRun, NoSoundCardGivesOurOneLineAlone) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    // ALSA with no card behind it, as on a machine without sound.
    Program p("quimbo", x, {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH"});
    ASSERT_NE(x.wait_for_window("quimbo"), 0u) << p.error_output();
    pause_for(0.5);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    std::string err = p.error_output();
    if (err.empty()) GTEST_SKIP() << "this machine has a sound card";
    EXPECT_EQ(err.rfind("quimbo: no audio device", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A window destroyed by another client, as xdotool's windowclose does,
// ends the run as closing it does.
TEST(DesktopRun, AWindowDestroyedFromOutsideEndsAsClosingItDoes) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x);
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    x.xdotool("windowclose " + std::to_string(w));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(p.error_output(), "");
}

// A click as short as a touchpad's tap, press and release at once, is a
// change of the driver's button word all the same.
struct TapCase {
    const char* program;
    double settle;  // seconds before the tap
};

void PrintTo(const TapCase& c, std::ostream* out) { *out << c.program; }

class DesktopTap : public testing::TestWithParam<TapCase> {};

TEST_P(DesktopTap, ATapOverThePictureEndsTheProgram) {
    const TapCase& c = GetParam();
    NEED_PROGRAM(c.program);
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p(c.program, x);
    ASSERT_NE(x.wait_for_window(c.program), 0u) << p.error_output();
    pause_for(c.settle);
    ASSERT_TRUE(p.running()) << p.error_output();
    x.xdotool("click 1");
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopTap, testing::Values(TapCase{"tarvel", 1.5}, TapCase{"serpak", 2.0}),
                         [](const testing::TestParamInfo<TapCase>& i) { return std::string(i.param.program); });

// Starts a recording of mondel's speaker and plays its C once; returns the
// window.
unsigned long record_a_note(const XServer& x) {
    unsigned long w = x.wait_for_window("mondel");
    if (!w) return 0;
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    pause_for(0.3);
    x.xdotool("key --delay 60 a b c d e f g h i j k l m n o");
    pause_for(0.5);
    x.xdotool("key a");
    return w;
}

double clock_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Every way a recording's run ends keeps the recording: a valid WAV of the
// length recorded.
struct RecordingEndCase {
    const char* name;
    int status;
};

void PrintTo(const RecordingEndCase& c, std::ostream* out) { *out << c.name; }

class DesktopRecordingEnd : public testing::TestWithParam<RecordingEndCase> {};

TEST_P(DesktopRecordingEnd, KeepsTheRecordingWhole) {
    const RecordingEndCase& c = GetParam();
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x);
    unsigned long w = record_a_note(x);
    ASSERT_NE(w, 0u) << p.error_output();
    // The recording began with the first key above, about 1.8 s ago.
    pause_for(1.0);
    std::string way = c.name;
    if (way == "sighup") p.signal(SIGHUP);
    if (way == "sigint") p.signal(SIGINT);
    if (way == "sigusr1") p.signal(SIGUSR1);
    if (way == "window_closed") {
        ASSERT_TRUE(x.close_window(w));
    }
    if (way == "server_gone") x.stop();
    if (way == "end_program") x.xdotool("key Escape");
    EXPECT_EQ(p.wait_exit(5), c.status) << p.error_output();
    std::string err = p.error_output();
    EXPECT_NE(err.find("recording saved to \"" + p.capture("mondel_000.wav") + "\""), std::string::npos) << err;
    Wav wav = read_wav(p.capture("mondel_000.wav"));
    ASSERT_TRUE(wav.valid) << wav.fault;
    EXPECT_EQ(wav.samples.size(), wav.file_samples) << "the header does not name every sample";
    double seconds = double(wav.samples.size()) / wav.rate;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 4.0);
    Heard h = loudest_tone(wav.samples, wav.rate);
    ASSERT_GE(h.start, 0) << "no sound in the recording";
    EXPECT_NEAR(h.hz, 523, 4);
}

INSTANTIATE_TEST_SUITE_P(Ways, DesktopRecordingEnd,
                         testing::Values(RecordingEndCase{"sighup", 129}, RecordingEndCase{"sigint", 130},
                                         RecordingEndCase{"sigusr1", 138},
                                         RecordingEndCase{"window_closed", 0}, RecordingEndCase{"server_gone", 0},
                                         RecordingEndCase{"end_program", 0}),
                         [](const testing::TestParamInfo<RecordingEndCase>& i) { return std::string(i.param.name); });

// A recording goes to its file as it comes: killed outright, the run
// leaves a valid WAV whose header is at most a second behind, and a long
// recording takes no more memory than a short one.
TEST(DesktopRun, ARecordingIsOnDiskAsItGoesWithMemoryFlat) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    double began = clock_seconds();
    type_keys(x, w, "ctrl+F6");
    double typed = clock_seconds();
    pause_for(1.0);
    long early = p.resident_kib();
    pause_for(4.0);
    long late = p.resident_kib();
    // The recording began between the two: while the key was being typed.
    double recorded_at_most = clock_seconds() - began, recorded_at_least = clock_seconds() - typed;
    p.signal(SIGKILL);
    p.wait_exit(5);
    ASSERT_GT(early, 0);
    // Kept in memory it grew by 0.2 MB a second and more. The sanitizers'
    // own bookkeeping grows the resident size too: there the measure is
    // the plain build's.
#ifndef SESTICA_SANITIZED
    EXPECT_LT(late - early, 300) << early << " KiB, then " << late << " KiB";
#else
    (void)late;
#endif
    Wav wav = read_wav(p.capture("mondel_000.wav"));
    ASSERT_TRUE(wav.valid) << wav.fault;
    double named = double(wav.samples.size()) / wav.rate;
    EXPECT_GT(named, recorded_at_least - 1.0) << "the header is behind by more than a second";
    EXPECT_LE(named, recorded_at_most);
}

// With standard error a pipe nobody reads, a message is no reason to die.
TEST(DesktopRun, AMessageIntoABrokenPipeIsNoReasonToDie) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {}, desktop_test::ErrorOutput::broken_pipe);
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u);
    pause_for(0.5);
    type_keys(x, w, "ctrl+F5");
    pause_for(0.5);
    ASSERT_TRUE(p.running()) << "the message killed it";
    EXPECT_TRUE(std::filesystem::exists(p.capture("quimbo_000.png")));
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0);
}

// Signals from the terminal end a run with the shell's usual status.
class DesktopSignal : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DesktopSignal, EndsCleanlyWithTheUsualStatus) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x);
    ASSERT_NE(x.wait_for_window("quimbo"), 0u) << p.error_output();
    pause_for(0.5);
    p.signal(GetParam().first);
    EXPECT_EQ(p.wait_exit(5), GetParam().second) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Signals, DesktopSignal,
                         testing::Values(std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129},
                                         std::pair{SIGUSR1, 138}));

// A run held up in the window system, waiting for an X server that answers
// nothing, still ends on one SIGTERM, with its status, a moment later.
TEST(DesktopSignal, OneSigtermEndsARunTheXServerHoldsUp) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x);
    ASSERT_NE(x.wait_for_window("quimbo"), 0u) << p.error_output();
    pause_for(0.5);
    // quimbo draws its second hand every second and waits for the server
    // to have taken each picture.
    x.suspend(true);
    pause_for(1.5);
    p.signal(SIGTERM);
    int status = p.wait_exit(3);
    x.suspend(false);
    EXPECT_EQ(status, 143) << p.error_output();
    EXPECT_NE(p.error_output().find("quimbo: SIGTERM was not answered within 1 s"), std::string::npos)
        << "it was not held up: " << p.error_output();
}

// Where no graphics card renders, the window is drawn without one: no
// emulated OpenGL driver is loaded to find that out, no page of the process
// is writable and executable, and it stays small.
class DesktopSoftwarePath : public testing::TestWithParam<const char*> {};

TEST_P(DesktopSoftwarePath, LoadsNoEmulatedDriverAndStaysSmall) {
    const char* program = GetParam();
    NEED_PROGRAM(program);
    XServer x;
    NEED_SERVER(x);
    Program p(program, x, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_NE(x.wait_for_window(program), 0u) << p.error_output();
    pause_for(1.5);
    ASSERT_TRUE(p.running()) << p.error_output();
    std::ifstream maps("/proc/" + std::to_string(p.pid()) + "/maps");
    ASSERT_TRUE(maps.good());
    std::string line;
    int lines = 0;
    while (std::getline(maps, line)) {
        ++lines;
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        EXPECT_FALSE(perms.size() >= 3 && perms[1] == 'w' && perms[2] == 'x') << "writable and executable: " << line;
        for (const char* driver : {"swrast", "llvmpipe", "libgallium", "_dri.so", "libLLVM", "libGLX_mesa"})
            EXPECT_EQ(line.find(driver), std::string::npos) << "an OpenGL driver is mapped: " << line;
    }
    EXPECT_GT(lines, 0);
    long kib = p.resident_kib();
    ASSERT_GT(kib, 0);
    EXPECT_LT(kib, 40 * 1024) << program << " resident";
    p.signal(SIGTERM);
    p.wait_exit(5);
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopSoftwarePath, testing::Values("tarvel", "serpak", "mondel"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The processor's share of one core over 10 s, each program alone on a
// 1024x768 Xvfb, in its resting state (waiting for a key, or running on).
struct Budget {
    const char* program;
    double share;
};

void PrintTo(const Budget& b, std::ostream* out) { *out << b.program << " within " << b.share * 100 << "%"; }

class DesktopBudget : public testing::TestWithParam<Budget> {};

TEST_P(DesktopBudget, StaysWithinItsShareOfACore) {
    Budget b = GetParam();
    NEED_PROGRAM(b.program);
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 1010 750");
    // The speaker runs, but into no file: writing one is the test's cost.
    Program p(b.program, x, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_NE(x.wait_for_window(b.program), 0u) << p.error_output();
    pause_for(2.0);
    double before = p.cpu_seconds();
    pause_for(10.0);
    double used = p.cpu_seconds() - before;
    ASSERT_TRUE(p.running()) << p.error_output();
    RecordProperty("cpu_share_percent", std::to_string(used * 10));
    std::printf("%s: %.1f%% of a core over 10 s\n", b.program, used * 10);
    EXPECT_LE(used / 10, b.share) << b.program << " used " << used << " s";
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopBudget,
                         testing::Values(Budget{"mondel", 0.01}, Budget{"lufrin", 0.01}, Budget{"tarvel", 0.15},
                                         Budget{"quimbo", 0.15}, Budget{"serpak", 0.40}, Budget{"gindle", 0.40}),
                         [](const testing::TestParamInfo<Budget>& i) { return std::string(i.param.program); });

}  // namespace
