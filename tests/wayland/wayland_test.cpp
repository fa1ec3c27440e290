// End to end under Wayland: the real programs as native clients of a
// private headless sway with no X server, driven with wtype, seen with
// grim and swaymsg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compositor.h"
#include "file_text.h"
#include "wav_read.h"
#include "xsession.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::Box;
using desktop_test::box_of;
using desktop_test::ErrorOutput;
using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::Rgb8;
using desktop_test::yellowish;
using testing_support::Picture;
using testing_support::slurp;
using wayland_test::Compositor;
using wayland_test::WindowPlace;

// The output's background, as the compositor's settings paint it.
[[maybe_unused]] bool background(const Rgb8& c) { return c == Rgb8{0x40, 0x40, 0x40}; }

std::vector<std::string> with(std::vector<std::string> environment, const std::vector<std::string>& more) {
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

[[maybe_unused]] bool wait_for_file(const std::string& path, double seconds) {
    for (double waited = 0; waited < seconds && !fs::exists(path); waited += 0.05) pause_for(0.05);
    return fs::exists(path);
}

// The keys a trace says the program read, in order.
std::vector<std::string> keys_read(const std::string& trace) {
    std::vector<std::string> keys;
    for (std::size_t at = trace.find(" key \""); at != std::string::npos; at = trace.find(" key \"", at + 1)) {
        auto end = trace.find('\n', at);
        keys.push_back(trace.substr(at + 5, end - at - 5));
    }
    return keys;
}

// ------------------------------------------------------------ keyboards

// A keyboard plugged in with its key already pressed (as a virtual one
// types, or a reconnecting one sends what was held) comes with its first
// "enter" listing the key: the run neither crashes nor loses the key. The
// seat has no keyboard before, nor between the keyboards.
TEST(DesktopWayland, KeyboardsPluggedInAndOutDuringARunLoseNoKeyAndCrashNothing) {
    NEED_PROGRAM("lufrin");
    Compositor c;
    NEED_COMPOSITOR(c);
    ASSERT_EQ(c.keyboards(), 0);
    Program p("lufrin", with(c.client_environment(), {"SESTICA_TRACE=trace.txt"}));
    ASSERT_GT(c.wait_for_window("lufrin").width, 0) << p.error_output();
    pause_for(0.5);
    for (const char* key : {"a", "b", "c"}) {
        // Plugged in, the key pressed at once and held while the program
        // takes the keyboard, released, the keyboard gone.
        ASSERT_TRUE(c.wtype(std::string("-P ") + key + " -s 250 -p " + key));
        pause_for(0.3);
        EXPECT_EQ(c.keyboards(), 0);
        ASSERT_TRUE(p.running()) << "after the key " << key << ": " << p.error_output();
    }
    // Plugged in and given time to settle before its key, as a person types.
    for (const char* key : {"d", "e"}) {
        ASSERT_TRUE(c.wtype(std::string("-s 300 ") + key));
        pause_for(0.3);
    }
    ASSERT_TRUE(c.wtype("-P Escape -s 250 -p Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(keys_read(slurp(fs::path(p.folder()) / "trace.txt")),
              (std::vector<std::string>{"\"a\"", "\"b\"", "\"c\"", "\"d\"", "\"e\"", "\"\\x1B\""}));
}

}  // namespace
