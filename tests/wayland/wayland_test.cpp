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

// The output's background: sway's own grey where nothing is drawn.
bool background(const Rgb8& c) { return c == Rgb8{0x3f, 0x3f, 0x3f}; }

std::vector<std::string> with(std::vector<std::string> environment, const std::vector<std::string>& more) {
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

bool wait_for_file(const std::string& path, double seconds) {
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

// A program under a compositor of its own, by default with a keyboard
// plugged in for good (the seat keeps a keyboard between wtype's calls).
class DesktopWayland : public testing::Test {
protected:
    // Starts `name`, with `environment` besides the compositor's, and waits
    // for its window.
    void start(const std::string& name, const std::vector<std::string>& environment = {}, bool keyboard = true) {
        NEED_COMPOSITOR(c);
        if (keyboard) {
            ASSERT_TRUE(c.plug_keyboard());
        }
        program = std::make_unique<Program>(name, with(c.client_environment(), environment));
        window = c.wait_for_window(name);
        ASSERT_GT(window.width, 0) << program->error_output();
        pause_for(0.5);
    }
    // The keys the program's trace (SESTICA_TRACE=trace.txt) says it read.
    std::vector<std::string> keys() const { return keys_read(slurp(fs::path(program->folder()) / "trace.txt")); }

    Compositor c;
    std::unique_ptr<Program> program;
    WindowPlace window;
};

// ------------------------------------------------------------ keyboards

// A keyboard plugged in with its key already pressed (as a virtual one
// types, or a reconnecting one sends what was held) comes with its first
// "enter" listing the key: the run neither crashes nor loses the key. The
// seat has no keyboard before, nor between the keyboards.
TEST_F(DesktopWayland, KeyboardsPluggedInAndOutDuringARunLoseNoKeyAndCrashNothing) {
    NEED_PROGRAM("lufrin");
    ASSERT_NO_FATAL_FAILURE(start("lufrin", {"SESTICA_TRACE=trace.txt"}, false));
    Program& p = *program;
    ASSERT_EQ(c.keyboards(), 0);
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
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"\"a\"", "\"b\"", "\"c\"", "\"d\"", "\"e\"", "\"\\x1B\""}));
}

// ------------------------------------------------------------ the window

// Each program's window opens at 640x480 (the largest multiple the 1024x768
// output has room for), its picture filling it at 4:3; the clocks' dial is
// round.
class DesktopWaylandWindow : public DesktopWayland, public testing::WithParamInterface<const char*> {};

TEST_P(DesktopWaylandWindow, OpensAt4To3WithThePictureFillingIt) {
    const std::string name = GetParam();
    NEED_PROGRAM(name);
    ASSERT_NO_FATAL_FAILURE(start(name, {}, false));
    Program& p = *program;
    const WindowPlace& w = window;
    pause_for(1.0);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
    Picture shot = c.screenshot();
    ASSERT_EQ(shot.width, 1024) << "no screenshot";
    Box drawn = box_of(shot, [](const Rgb8& px) { return !background(px); });
    EXPECT_EQ(drawn.left, w.x);
    EXPECT_EQ(drawn.top, w.y);
    EXPECT_EQ(drawn.width(), w.width);
    EXPECT_EQ(drawn.height(), w.height);
    EXPECT_EQ(long(drawn.count), long(w.width) * w.height) << "the window is not drawn whole";
    if (name == "tarvel" || name == "quimbo") {
        Box ring = box_of(shot, yellowish);
        EXPECT_GT(ring.width(), 250);
        EXPECT_NEAR(ring.width(), ring.height(), 2) << "the dial is not round";
    }
    EXPECT_TRUE(p.running()) << p.error_output();
    EXPECT_EQ(p.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopWaylandWindow,
                         testing::Values("tarvel", "quimbo", "mondel", "lufrin", "serpak", "gindle"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The window shows the frame the program drew last, whatever parts of it
// were sent since through whichever of its buffers: lufrin's die, thrown
// again and again, on the screen pixel for pixel as its raw capture (640x480,
// as large as the window). Its pixels are drawn by the program, never by an
// emulated OpenGL, whose code pages would be written and run.
TEST_F(DesktopWayland, TheWindowShowsTheLastFrameWholeDrawnByTheProgramItself) {
    NEED_PROGRAM("lufrin");
    ASSERT_NO_FATAL_FAILURE(start("lufrin"));
    Program& p = *program;
    const WindowPlace& w = window;
    ASSERT_EQ(w.width, 640);
    ASSERT_EQ(w.height, 480);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(c.wtype("x"));
        pause_for(0.15);
    }
    pause_for(1.0);
    ASSERT_TRUE(c.wtype("-M ctrl -M shift -k F5 -m shift -m ctrl"));
    ASSERT_TRUE(wait_for_file(p.capture("lufrin_000.png"), 3)) << p.error_output();
    Picture shot = c.screenshot();
    Picture raw = testing_support::read_picture(p.capture("lufrin_000.png"));
    ASSERT_EQ(raw.width, 640);
    ASSERT_EQ(raw.height, 480);
    long differing = 0;
    for (int y = 0; y < raw.height; ++y)
        for (int x = 0; x < raw.width; ++x) differing += shot.at(w.x + x, w.y + y) != raw.at(x, y);
    EXPECT_EQ(differing, 0) << "the window does not show the frame captured";
    std::string maps = slurp("/proc/" + std::to_string(p.pid()) + "/maps");
    EXPECT_EQ(maps.find("rwxp"), std::string::npos) << "code pages written and run in the program";
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

// ------------------------------------------------------------ keys

TEST_F(DesktopWayland, AKeyEndsTarvelWithStatusZero) {
    NEED_PROGRAM("tarvel");
    ASSERT_NO_FATAL_FAILURE(start("tarvel"));
    Program& p = *program;
    ASSERT_TRUE(c.wtype("q"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(c.window("tarvel").width, -1) << "the window is still there";
}

TEST_F(DesktopWayland, EscEndsQuimboALetterDoesNot) {
    NEED_PROGRAM("quimbo");
    ASSERT_NO_FATAL_FAILURE(start("quimbo", {"SESTICA_TRACE=trace.txt"}));
    Program& p = *program;
    ASSERT_TRUE(c.wtype("q"));
    pause_for(1.0);
    EXPECT_TRUE(p.running()) << "a letter ended quimbo";
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(keys(), (std::vector<std::string>{"\"q\"", "\"\\x1B\""}));
}

// Croatian letters typed on the layout that has them reach the program as
// the code page's bytes (the BIOS text's).
TEST_F(DesktopWayland, CroatianLettersArriveAsTheCodePagesBytes) {
    NEED_PROGRAM("lufrin");
    ASSERT_NO_FATAL_FAILURE(start("lufrin", {"SESTICA_TRACE=trace.txt"}));
    Program& p = *program;
    ASSERT_TRUE(c.wtype("čćžšđ"));
    pause_for(0.5);
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    // Code page 852: č ć ž š đ.
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"\"\\x9F\"", "\"\\x86\"", "\"\\xA7\"", "\"\\xE7\"", "\"\\xD0\"", "\"\\x1B\""}));
}

// ------------------------------------------------------------ the window's keys

// Alt+Enter fills the output with the picture at 4:3 (1024x768 is 4:3), the
// dial round in its middle; again, the window is as it was.
TEST_F(DesktopWayland, AltEnterGoesFullScreenAndBack) {
    NEED_PROGRAM("quimbo");
    ASSERT_NO_FATAL_FAILURE(start("quimbo"));
    Program& p = *program;
    const WindowPlace before = window;
    ASSERT_TRUE(c.wtype("-M alt -k Return -m alt"));
    pause_for(1.0);
    WindowPlace full = c.window("quimbo");
    EXPECT_TRUE(full.fullscreen);
    EXPECT_EQ(full.width, 1024);
    EXPECT_EQ(full.height, 768);
    Picture shot = c.screenshot();
    Box ring = box_of(shot, yellowish);
    EXPECT_GT(ring.width(), 400) << "the dial is not scaled to the screen";
    EXPECT_NEAR(ring.width(), ring.height(), 2);
    EXPECT_NEAR(ring.centre_x(), 512, 3);
    Box drawn = box_of(shot, [](const Rgb8& px) { return !background(px); });
    EXPECT_EQ(drawn.width(), 1024) << "the output is not filled";
    EXPECT_EQ(drawn.height(), 768) << "the output is not filled";
    ASSERT_TRUE(c.wtype("-M alt -k Return -m alt"));
    pause_for(1.0);
    WindowPlace after = c.window("quimbo");
    EXPECT_FALSE(after.fullscreen);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

// Pause holds the picture still and says so in the title; the next key
// goes on, and is not the program's.
TEST_F(DesktopWayland, PauseHoldsThePictureUntilAKey) {
    NEED_PROGRAM("quimbo");
    ASSERT_NO_FATAL_FAILURE(start("quimbo", {"SESTICA_TRACE=trace.txt"}));
    Program& p = *program;
    ASSERT_TRUE(c.wtype("-k Pause"));
    EXPECT_GT(c.wait_for_window("quimbo - paused, a key goes on", 3).width, 0) << "the title does not say it is paused";
    Picture held = c.screenshot();
    pause_for(1.5);
    Picture later = c.screenshot();
    EXPECT_TRUE(held.pixels == later.pixels) << "the picture moved while paused";
    ASSERT_TRUE(c.wtype("x"));
    EXPECT_GT(c.wait_for_window("quimbo", 3).width, 0) << "the title still says paused";
    pause_for(1.5);
    EXPECT_FALSE(c.screenshot().pixels == later.pixels) << "the clock did not go on";
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_EQ(keys(), (std::vector<std::string>{"\"\\x1B\""}));
}

// Ctrl+F5 under Wayland saves the picture an X server's run saves of the
// same frame (mondel's first screen, which holds still): pixel for pixel.
TEST_F(DesktopWayland, CtrlF5CaptureIsTheX11CaptureOfTheSameFrame) {
    NEED_PROGRAM("mondel");
    ASSERT_NO_FATAL_FAILURE(start("mondel"));
    Program& on_wayland = *program;
    ASSERT_TRUE(c.wtype("-M ctrl -k F5 -m ctrl"));
    ASSERT_TRUE(wait_for_file(on_wayland.capture("mondel_000.png"), 3)) << on_wayland.error_output();
    EXPECT_GT(c.wait_for_window("mondel - picture saved to \"~/Pictures/sestica/mondel_000.png\"", 3).width, 0)
        << "the title does not name the capture";

    desktop_test::XServer x;
    NEED_SERVER(x);
    Program on_x("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << on_x.error_output();
    pause_for(0.5);
    desktop_test::type_keys(x, w, "ctrl+F5");
    ASSERT_TRUE(wait_for_file(on_x.capture("mondel_000.png"), 3)) << on_x.error_output();
    pause_for(0.3);

    Picture from_wayland = testing_support::read_picture(on_wayland.capture("mondel_000.png"));
    Picture from_x = testing_support::read_picture(on_x.capture("mondel_000.png"));
    EXPECT_EQ(from_wayland.width, 1280);
    EXPECT_EQ(from_wayland.height, 960);
    EXPECT_TRUE(from_wayland.width == from_x.width && from_wayland.pixels == from_x.pixels)
        << "the captures differ";
    EXPECT_NE(on_wayland.error_output().find("mondel: picture saved to \"" + on_wayland.capture("mondel_000.png") + "\""),
              std::string::npos)
        << on_wayland.error_output();
}

// ------------------------------------------------------------ sound

// mondel's C, after its fifteen keys, on a PulseAudio null sink's monitor.
TEST_F(DesktopWayland, MondelPlaysANoteOnAPulseAudioNullSink) {
    NEED_PROGRAM("mondel");
    const char* tmp = std::getenv("TEST_TMPDIR");
    std::string folder =
        (fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("wayland-pulse-" + std::to_string(getpid())))
            .string();
    fs::remove_all(folder);
    desktop_test::SoundServer pulse(folder);
    ASSERT_TRUE(pulse.running()) << "pulseaudio did not start";
    std::string monitor = folder + "/monitor.raw";
    pid_t recorder = pulse.record_monitor(monitor);
    ASSERT_NO_FATAL_FAILURE(start("mondel", pulse.client_environment()));
    Program& p = *program;
    ASSERT_TRUE(c.wtype("-d 30 abcdefghijklmno"));
    pause_for(0.5);
    ASSERT_TRUE(c.wtype("a"));
    pause_for(1.0);
    kill(recorder, SIGTERM);
    waitpid(recorder, nullptr, 0);
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::string raw = slurp(monitor);
    std::vector<std::int16_t> samples(raw.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    auto heard = testing_support::soundings(samples);
    ASSERT_EQ(heard.size(), 1u) << "one note after the fifteen keys";
    // Its pitch from its spectrum: a short gap a loaded machine leaves in
    // the stream moves the zero crossings, not the peak.
    EXPECT_NEAR(testing_support::spectrum_peak_hz(samples, heard[0], 48000, 400, 700), 523, 3);
}

// ------------------------------------------------------------ the compositor

// The compositor's close request ends the run as closing the window does.
TEST_F(DesktopWayland, TheCompositorsCloseRequestEndsTheRunWithStatusZero) {
    NEED_PROGRAM("gindle");
    ASSERT_NO_FATAL_FAILURE(start("gindle", {}, false));
    Program& p = *program;
    ASSERT_TRUE(c.close_window("gindle"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

// The compositor gone, the run ends with status 0 and the recording it was
// making is kept whole, said where.
TEST_F(DesktopWayland, TheCompositorGoneEndsTheRunAndKeepsItsRecording) {
    NEED_PROGRAM("mondel");
    ASSERT_NO_FATAL_FAILURE(start("mondel"));
    Program& p = *program;
    ASSERT_TRUE(c.wtype("-d 30 abcdefghijklmno"));
    pause_for(0.3);
    ASSERT_TRUE(c.wtype("-M ctrl -k F6 -m ctrl"));
    pause_for(0.3);
    ASSERT_TRUE(c.wtype("a"));
    pause_for(1.0);
    c.stop();
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::string err = p.error_output();
    EXPECT_NE(err.find("mondel: recording saved to \"" + p.capture("mondel_000.wav") + "\""), std::string::npos) << err;
    testing_support::Wav wav = testing_support::read_wav(p.capture("mondel_000.wav"));
    ASSERT_GT(wav.rate, 0);
    EXPECT_GT(double(wav.samples.size()) / wav.rate, 1.0) << "the recording is cut short";
    auto heard = testing_support::soundings(wav.samples);
    ASSERT_EQ(heard.size(), 1u) << "the note in the recording";
    EXPECT_NEAR(testing_support::crossing_hz(wav.samples, heard[0], wav.rate), 523, 4);
}

// A Wayland display that cannot be reached is named as the X one is.
TEST(DesktopWaylandDisplay, ThatCannotBeReachedIsNamedAsWaylands) {
    NEED_PROGRAM("tarvel");
    Program p("tarvel", {"DISPLAY", "WAYLAND_DISPLAY=wayland-77", "XDG_RUNTIME_DIR=/nonexistent"});
    EXPECT_EQ(p.wait_exit(10), 1);
    EXPECT_EQ(p.error_output(),
              "tarvel: cannot open a window, cannot reach the Wayland display \"wayland-77\" (WAYLAND_DISPLAY)\n");
}

// ------------------------------------------------------------ the pointer

// tarvel, and serpak past its first segment, opened under a pointer that
// rests run on, and one move ends them with status 0.
class DesktopWaylandPointerMove : public DesktopWayland, public testing::WithParamInterface<const char*> {};

TEST_P(DesktopWaylandPointerMove, UnderARestingPointerRunsOnAndEndsOnAMove) {
    const std::string name = GetParam();
    NEED_PROGRAM(name);
    // Where the window will be, then still for 2.5 s, then a move.
    pid_t pointer = c.start_pointer("move 500 400 wait 2500 move 530 420 wait 500");
    pause_for(0.8);
    ASSERT_NO_FATAL_FAILURE(start(name, {}, false));
    Program& p = *program;
    pause_for(1.0);
    EXPECT_TRUE(p.running()) << "ended under the resting pointer";
    EXPECT_TRUE(Compositor::wait_pointer(pointer)) << "the virtual pointer did not do its moves";
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopWaylandPointerMove, testing::Values("tarvel", "serpak"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// quimbo takes no notice of the pointer: moves and a click over it, then
// Esc ends it.
TEST_F(DesktopWayland, QuimboTakesNoNoticeOfThePointer) {
    NEED_PROGRAM("quimbo");
    ASSERT_NO_FATAL_FAILURE(start("quimbo"));
    Program& p = *program;
    ASSERT_TRUE(c.pointer("move 500 400 wait 200 move 560 430 wait 200 click wait 300"));
    EXPECT_TRUE(p.running()) << "the pointer ended quimbo";
    ASSERT_TRUE(c.wtype("-k Escape"));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

}  // namespace
