// End to end: the desktop's settings from the environment, and its clock
// following the system's local time, in a real X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "xsession.h"

namespace {

using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::type_keys;
using desktop_test::XServer;
using testing_support::Picture;

// Waits up to `seconds` for a file to appear.
bool wait_for_file(const std::string& path, double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.05) {
        if (std::filesystem::exists(path)) return true;
        pause_for(0.05);
    }
    return std::filesystem::exists(path);
}

// ------------------------------------------------------------ settings

struct EnvironmentCase {
    const char* name;
    const char* setting;  // VARIABLE=value
    const char* message;  // the line on standard error, empty for none
    bool square;          // the picture shown with square pixels
};

void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }

class DesktopSetting : public testing::TestWithParam<EnvironmentCase> {};

// A value not understood is named once, with the default used, and the
// program runs with that default: a window (not the whole screen), 4:3.
TEST_P(DesktopSetting, QuimboNamesAValueNotUnderstoodAndRunsOnTheDefault) {
    const EnvironmentCase& c = GetParam();
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {c.setting});
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.8);
    ASSERT_TRUE(p.running()) << p.error_output();
    XServer::Geometry g = x.geometry(w);
    EXPECT_LT(g.width, 1024) << "full screen";
    // Mode 9 draws its circles 187/256 as high as wide: round at 4:3, flat
    // with square pixels.
    desktop_test::Box ring = desktop_test::box_of(x.screenshot(), desktop_test::yellowish);
    ASSERT_GT(ring.count, 200) << "no clock on the screen";
    EXPECT_NEAR(double(ring.height()) / ring.width(), c.square ? 187.0 / 256 : 1.0, 0.02);
    // The capture is 4:3 in its one size whatever the setting.
    type_keys(x, w, "ctrl+F5");
    std::string capture = p.capture("quimbo_000.png");
    ASSERT_TRUE(wait_for_file(capture, 3)) << p.error_output();
    pause_for(0.2);
    Picture shot = testing_support::read_picture(capture);
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 960);
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::string expected = std::string(c.message).empty() ? "" : std::string("quimbo: ") + c.message + "\n";
    // HOME in a message stands for the home folder.
    for (std::size_t at; (at = expected.find("HOME")) != std::string::npos;) expected.replace(at, 4, p.folder());
    EXPECT_EQ(p.error_output(), expected + "quimbo: picture saved to \"" + capture + "\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Environment, DesktopSetting,
    testing::Values(
        EnvironmentCase{"volume_word", "SESTICA_VOLUME=abc",
                        R"(SESTICA_VOLUME "abc" is not a whole number from 0 to 100; using 25)", false},
        EnvironmentCase{"volume_exponent", "SESTICA_VOLUME=1e99",
                        R"(SESTICA_VOLUME "1e99" is not a whole number from 0 to 100; using 25)", false},
        EnvironmentCase{"volume_trailing_blank", "SESTICA_VOLUME=50 ",
                        R"(SESTICA_VOLUME "50 " is not a whole number from 0 to 100; using 25)", false},
        EnvironmentCase{"volume_above_full", "SESTICA_VOLUME=101",
                        R"(SESTICA_VOLUME "101" is not a whole number from 0 to 100; using 25)", false},
        EnvironmentCase{"volume_empty", "SESTICA_VOLUME=",
                        R"(SESTICA_VOLUME "" is not a whole number from 0 to 100; using 25)", false},
        EnvironmentCase{"volume_good", "SESTICA_VOLUME=60", "", false},
        EnvironmentCase{"aspect_junk", "SESTICA_ASPECT=junk", R"(SESTICA_ASPECT "junk" is not square or 4:3; using 4:3)",
                        false},
        EnvironmentCase{"aspect_square", "SESTICA_ASPECT=square", "", true},
        EnvironmentCase{"fullscreen_two", "SESTICA_FULLSCREEN=2", R"(SESTICA_FULLSCREEN "2" is not 1 or 0; using 0)",
                        false},
        EnvironmentCase{"fullscreen_yes", "SESTICA_FULLSCREEN=yes",
                        R"(SESTICA_FULLSCREEN "yes" is not 1 or 0; using 0)", false},
        EnvironmentCase{"capture_dir_empty", "SESTICA_CAPTURE_DIR=",
                        R"(SESTICA_CAPTURE_DIR "" is not the name of a folder; using "HOME/Pictures/sestica")", false}),
    [](const testing::TestParamInfo<EnvironmentCase>& i) { return std::string(i.param.name); });

// xdg-user-dirs' file that is no regular file is left unread and said once
// (a FIFO: opening it would wait for a writer, and the window with it). The
// window opens at once and captures go to the pictures folder's default.
TEST(DesktopUserDirs, AFifoIsLeftUnreadAndSaidAndTheWindowOpens) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    const char* tmp = std::getenv("TEST_TMPDIR");
    std::filesystem::path config =
        std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
        ("user-dirs-fifo-" + std::to_string(getpid()));
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    std::string dirs = (config / "user-dirs.dirs").string();
    ASSERT_EQ(mkfifo(dirs.c_str(), 0600), 0);
    Program p("quimbo", x, {"XDG_CONFIG_HOME=" + config.string()});
    unsigned long w = x.wait_for_window("quimbo", 5);
    ASSERT_NE(w, 0u) << "no window: " << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F5");
    std::string capture = p.capture("quimbo_000.png");
    EXPECT_TRUE(wait_for_file(capture, 3)) << p.error_output();
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(p.error_output(), "quimbo: \"" + dirs + "\" is not a regular file; left unread\n" +
                                    "quimbo: picture saved to \"" + capture + "\"\n");
    std::filesystem::remove_all(config);
}

// ------------------------------------------------------------ the clock

#ifndef SESTICA_FAKETIME_LIBRARY
#define SESTICA_FAKETIME_LIBRARY ""
#endif

// A text cell of a mode 9 picture (8x14 pixels), from 1.
struct TimeCells {
    int row = 0, column = 0;
};

// Where a scripted run's trace prints the time line.
TimeCells time_line_cells(const testing_support::RunResult& run) {
    // A line `print ROW COLUMN "hh:mm:ss:fff"`.
    for (const auto& line : run.lines("print ")) {
        int row = 0, column = 0, consumed = 0;
        char text[16] = {};
        if (std::sscanf(line.event.c_str(), "print %d %d \"%12[0-9:]\"%n", &row, &column, text, &consumed) == 3 &&
            consumed == int(line.event.size()) && std::strlen(text) == 12 && text[2] == ':' && text[5] == ':' &&
            text[8] == ':')
            return {row, column};
    }
    return {};
}

// The pixels of `count` cells from `cells` on in a 640x350 picture.
std::vector<std::array<std::uint8_t, 3>> cells_of(const Picture& p, TimeCells cells, int count) {
    std::vector<std::array<std::uint8_t, 3>> out;
    if (p.width != 640 || p.height != 350) return out;
    for (int y = (cells.row - 1) * 14; y < cells.row * 14; ++y)
        for (int x = (cells.column - 1) * 8; x < (cells.column - 1 + count) * 8; ++x) out.push_back(p.at(x, y));
    return out;
}

// What a scripted quimbo shows at `clock` (the script's date and time of day).
struct Reference {
    Picture picture;
    TimeCells cells;
};

Reference scripted_quimbo(const std::string& clock, const std::string& run_name) {
    auto run = testing_support::run_scripted("quimbo", "clock " + clock + "\nat 0.5 snap shot.png\nat 0.6 key Esc\n",
                                             run_name);
    EXPECT_EQ(run.status, 0) << run.error_output;
    Reference r{testing_support::read_picture(run.folder + "/shot.png"), time_line_cells(run)};
    EXPECT_GT(r.cells.row, 0) << "no time line in the trace";
    return r;
}

// "hh:mm:s", the part of the time line that holds for ten seconds.
constexpr int steady_cells = 7;

// The desktop clock reads the system's local time on every frame: started
// under libfaketime at 01:59:50 on the night summer time begins in Zagreb,
// it shows 01:59:5x first, and ten seconds on 03:00:0x (never 02:00), each
// the picture a scripted run draws at that clock, cell for cell.
TEST(DesktopClock, QuimboFollowsTheLocalTimeAcrossTheChangeToSummerTime) {
    NEED_PROGRAM("quimbo");
    const std::string library = SESTICA_FAKETIME_LIBRARY;
    if (library.empty() || access(library.c_str(), R_OK) != 0)
        GTEST_SKIP() << "libfaketime is not installed (Debian's faketime)";
    if (access("/usr/share/zoneinfo/Europe/Zagreb", R_OK) != 0) GTEST_SKIP() << "no time zone data (tzdata)";
    Reference before = scripted_quimbo("2026-03-29 01:59:55.50", "desktop_clock_before_change");
    Reference after = scripted_quimbo("2026-03-29 03:00:01.00", "desktop_clock_after_change");
    Reference stale = scripted_quimbo("2026-03-29 02:00:01.00", "desktop_clock_standard_time_kept");
    ASSERT_EQ(before.cells.row, after.cells.row);
    ASSERT_EQ(before.cells.column, after.cells.column);
    ASSERT_NE(cells_of(after.picture, after.cells, steady_cells), cells_of(stale.picture, stale.cells, steady_cells));

    XServer x;
    NEED_SERVER(x);
    // Only the wall clock is faked: the monotonic clock that paces the
    // frames and SDL's waits stays the machine's. The raw capture has the
    // 350 lines one to one, as the scripted picture has them.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    auto started = std::chrono::steady_clock::now();
    Program p("quimbo", x,
              {"LD_PRELOAD=" + library, "FAKETIME=@2026-03-29 01:59:50", "DONT_FAKE_MONOTONIC=1", "FAKETIME_NO_CACHE=1",
               "TZ=Europe/Zagreb",
               // libfaketime comes before the sanitizers' runtime when they are built in.
               "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"});
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+shift+F5");
    std::string first = p.capture("quimbo_000.png");
    ASSERT_TRUE(wait_for_file(first, 3)) << p.error_output();
    // Taken before the faked clock reached 02:00:00.
    ASSERT_LT(elapsed(), 10) << "the first picture came too late to show 01:59:5x";
    while (elapsed() < 11) pause_for(0.1);
    type_keys(x, w, "ctrl+shift+F5");
    std::string second = p.capture("quimbo_001.png");
    ASSERT_TRUE(wait_for_file(second, 3)) << p.error_output();
    ASSERT_LT(elapsed(), 20) << "the second picture came too late to show 03:00:0x";
    pause_for(0.2);
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();

    Picture shown_before = testing_support::read_picture(first), shown_after = testing_support::read_picture(second);
    ASSERT_EQ(shown_before.width, 640);
    ASSERT_EQ(shown_before.height, 350);
    EXPECT_EQ(cells_of(shown_before, before.cells, steady_cells), cells_of(before.picture, before.cells, steady_cells))
        << "the time line before the change is not 01:59:5x";
    EXPECT_EQ(cells_of(shown_after, after.cells, steady_cells), cells_of(after.picture, after.cells, steady_cells))
        << "the time line after the change is not 03:00:0x";
    // The date line, the row below, is the day's own all day.
    TimeCells date{after.cells.row + 1, 1};
    EXPECT_EQ(cells_of(shown_after, date, 80), cells_of(after.picture, date, 80));
}

}  // namespace
