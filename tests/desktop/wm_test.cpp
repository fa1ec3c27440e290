// End to end with a window manager: the real programs in Xvfb under
// openbox, which focuses, raises and makes windows fullscreen as a desktop
// does; driven with xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include "file_text.h"
#include "xsession.h"

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::WindowManager;
using desktop_test::XServer;
using testing_support::Picture;
using desktop_test::Box;
using desktop_test::box_of;
using desktop_test::Rgb8;
using desktop_test::yellowish;
using testing_support::slurp;

// Another client's window in the top left corner, clear of the programs'
// windows (centred, 640x480 on the 1024x768 screen) and of the pointer: the
// window the focus goes to when it leaves the program.
class Bystander {
public:
    explicit Bystander(const XServer& x) : display_(XOpenDisplay(x.display().c_str())) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 160, 120, 0, 0,
                                      WhitePixel(display_, DefaultScreen(display_)));
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = 0;
        hints.y = 0;
        hints.width = 160;
        hints.height = 120;
        XSetWMNormalHints(display_, window_, &hints);
        XStoreName(display_, window_, "bystander");
        XMapWindow(display_, window_);
        XSync(display_, False);
        id_ = x.wait_for_window("bystander");
    }
    ~Bystander() {
        if (display_) XCloseDisplay(display_);
    }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;

    unsigned long id() const { return id_; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    unsigned long id_ = 0;
};

unsigned long number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 10); }

// Gives `window` the keyboard, the way `how` does it: "windowactivate" asks
// the window manager, "windowfocus" sets the X input focus directly. True
// when the focus is there afterwards.
bool focus(const XServer& x, const std::string& how, unsigned long window) {
    x.xdotool(how + " --sync " + std::to_string(window));
    pause_for(0.3);
    return number(x.xdotool("getwindowfocus -f")) == window;
}

using Geometry = XServer::Geometry;

// ---------------------------------------------------------------- focus

// The click that brings tarvel's window to the front gives the focus and
// nothing else; a later press is the program's and ends it.
class DesktopWmFocusClick : public testing::TestWithParam<const char*> {};

TEST_P(DesktopWmFocusClick, DoesNotEndTarvelButALaterPressDoes) {
    NEED_PROGRAM("tarvel");
    XServer x(WindowManager::openbox);
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x);
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    Bystander other(x);
    ASSERT_NE(other.id(), 0u);
    ASSERT_TRUE(focus(x, GetParam(), other.id())) << "the focus did not leave tarvel";
    pause_for(0.5);
    ASSERT_TRUE(p.running()) << "ended before the click: " << p.error_output();
    // The pointer has not moved: it still rests over the picture. The click
    // is held for a while, as a hand holds it: a press and a release within
    // one frame would both fall between two readings of the driver.
    x.xdotool("mousedown 1");
    pause_for(0.5);
    x.xdotool("mouseup 1");
    pause_for(1.0);
    EXPECT_EQ(number(x.xdotool("getwindowfocus -f")), w) << "the click did not focus tarvel";
    ASSERT_TRUE(p.running()) << "the focusing click ended tarvel: " << p.error_output();
    x.xdotool("mousedown 1");
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
    x.xdotool("mouseup 1");
}

INSTANTIATE_TEST_SUITE_P(Ways, DesktopWmFocusClick, testing::Values("windowactivate", "windowfocus"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The focus going to another window and coming back is no move of the
// mouse; a real move afterwards still is.
class DesktopWmFocusChange : public testing::TestWithParam<const char*> {};

TEST_P(DesktopWmFocusChange, DoesNotEndTarvel) {
    NEED_PROGRAM("tarvel");
    XServer x(WindowManager::openbox);
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x);
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    Bystander other(x);
    ASSERT_NE(other.id(), 0u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(focus(x, GetParam(), other.id())) << "the focus did not leave tarvel";
        ASSERT_TRUE(focus(x, GetParam(), w)) << "the focus did not come back to tarvel";
    }
    pause_for(1.0);
    ASSERT_TRUE(p.running()) << "a focus change ended tarvel: " << p.error_output();
    x.xdotool("mousemove_relative -- 3 2");
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Ways, DesktopWmFocusChange, testing::Values("windowactivate", "windowfocus"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ---------------------------------------------------------------- fullscreen

// Where tarvel's window is and what its dial looks like on the screen.
struct Shown {
    Geometry window;
    Box dial;
};

Shown shown(const XServer& x, unsigned long w) {
    pause_for(1.0);
    return {x.geometry(w), box_of(x.screenshot(), yellowish)};
}

void expect_windowed(const Shown& s) {
    EXPECT_EQ(s.window.width, 640);
    EXPECT_EQ(s.window.height, 480);
    EXPECT_GT(s.window.x, 0);
    EXPECT_GT(s.window.y, 0);
}

// Fills the screen: the dial round, in the middle, as tall as the screen
// lets a 4:3 picture be.
void expect_fullscreen(const Shown& s) {
    EXPECT_EQ(s.window.x, 0);
    EXPECT_EQ(s.window.y, 0);
    EXPECT_EQ(s.window.width, 1024);
    EXPECT_EQ(s.window.height, 768);
    ASSERT_GT(s.dial.count, 200) << "no dial on the screen";
    EXPECT_NEAR(double(s.dial.width()) / s.dial.height(), 1.0, 0.02) << s.dial.width() << "x" << s.dial.height();
    EXPECT_NEAR(s.dial.centre_x(), 512, 8);
    EXPECT_NEAR(s.dial.centre_y(), 384, 8);
}

struct FullscreenCase {
    const char* name;
    bool starts_fullscreen;
};

void PrintTo(const FullscreenCase& c, std::ostream* out) { *out << c.name; }

class DesktopWmFullscreen : public testing::TestWithParam<FullscreenCase> {};

TEST_P(DesktopWmFullscreen, AltEnterTogglesItAndNeverReachesTarvel) {
    const FullscreenCase& c = GetParam();
    NEED_PROGRAM("tarvel");
    XServer x(WindowManager::openbox);
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x, c.starts_fullscreen ? std::vector<std::string>{"SESTICA_FULLSCREEN=1"}
                                               : std::vector<std::string>{});
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    ASSERT_TRUE(focus(x, "windowactivate", w));
    Shown first = shown(x, w);
    ASSERT_TRUE(p.running()) << p.error_output();
    double windowed_dial = 0;
    if (c.starts_fullscreen) {
        expect_fullscreen(first);
    } else {
        expect_windowed(first);
        windowed_dial = first.dial.height();
    }
    // tarvel ends on any key that reaches it.
    for (int press = 0; press < 2; ++press) {
        x.xdotool("key alt+Return");
        Shown now = shown(x, w);
        ASSERT_TRUE(p.running()) << "Alt+Enter reached tarvel or the change ended it: " << p.error_output();
        bool fullscreen = c.starts_fullscreen == (press == 1);
        if (fullscreen) {
            expect_fullscreen(now);
            if (windowed_dial > 0) {
                EXPECT_GT(now.dial.height(), windowed_dial * 1.3) << "not scaled up";
            }
        } else {
            expect_windowed(now);
        }
    }
    // A key that is not a hot key still reaches it.
    x.xdotool("key space");
    EXPECT_EQ(p.wait_exit(3), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Starts, DesktopWmFullscreen,
                         testing::Values(FullscreenCase{"windowed", false}, FullscreenCase{"fullscreen", true}),
                         [](const testing::TestParamInfo<FullscreenCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- held keys

// Whether the speaker sounded after sample `from`.
bool sounded_since(const Program& p, std::size_t from) {
    std::vector<float> s = p.audio();
    return std::any_of(s.begin() + long(std::min(from, s.size())), s.end(), [](float v) { return v != 0; });
}

// A key held down while the focus leaves mondel and let go in another
// window is let go for mondel too: afterwards its C key plays a note (a
// held Shift, Ctrl or Alt would make it another key) and Esc ends it.
class DesktopWmHeldKey : public testing::TestWithParam<const char*> {};

TEST_P(DesktopWmHeldKey, IsLetGoWhenTheFocusLeaves) {
    const std::string held = GetParam();
    NEED_PROGRAM("mondel");
    XServer x(WindowManager::openbox);
    NEED_SERVER(x);
    x.xdotool("mousemove 1010 750");
    Program p("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    Bystander other(x);
    ASSERT_NE(other.id(), 0u);
    ASSERT_TRUE(focus(x, "windowactivate", w));
    // The 15 prompts: a is C, b is C sharp, and so on.
    x.xdotool("key --delay 60 a b c d e f g h i j k l m n o");
    pause_for(1.0);
    x.xdotool("keydown " + held);
    pause_for(0.5);
    ASSERT_TRUE(focus(x, "windowactivate", other.id())) << "the focus did not leave mondel";
    x.xdotool("keyup " + held);
    pause_for(0.3);
    ASSERT_TRUE(focus(x, "windowactivate", w)) << "the focus did not come back to mondel";
    pause_for(1.0);
    std::size_t mark = p.audio().size();
    EXPECT_FALSE(sounded_since(p, mark));
    x.xdotool("key a");
    pause_for(1.0);
    EXPECT_TRUE(sounded_since(p, mark)) << "the C key played no note after " << held << " was let go elsewhere";
    x.xdotool("key Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(Keys, DesktopWmHeldKey, testing::Values("a", "Shift_L", "Control_L", "Alt_L"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ---------------------------------------------------------------- destroyed from outside

// A window another client destroys (xdotool's windowclose) ends the run as
// closing it does: at once and with status 0, every time. SDL, taking the
// window down, waits for its unmap without a timeout, and a window already
// destroyed gives none.
class DesktopWmWindowDestroyed : public testing::TestWithParam<const char*> {};

TEST_P(DesktopWmWindowDestroyed, EndsTheRunWithStatusZeroWithinASecondEveryTime) {
    const char* program = GetParam();
    NEED_PROGRAM(program);
    XServer x(WindowManager::openbox);
    NEED_SERVER(x);
    for (int run = 0; run < 20; ++run) {
        Program p(program, x);
        unsigned long w = x.wait_for_window(program);
        ASSERT_NE(w, 0u) << "run " << run << ": " << p.error_output();
        pause_for(0.3);
        x.xdotool("windowclose " + std::to_string(w));
        int status = p.wait_exit(1.0);
        EXPECT_EQ(status, 0) << "run " << run << (status < 0 ? ": still running a second later " : ": ")
                             << p.error_output();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopWmWindowDestroyed, testing::Values("tarvel", "mondel"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ---------------------------------------------------------------- resizes

// The moves a session's script holds.
int moves_in(const std::string& script) {
    std::istringstream in(script);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(" move ") != std::string::npos;
    return n;
}

// Two resizes in a row under a pointer that rests: the first brings the
// window under it, and openbox answers the second, larger than the screen,
// by moving the window to the screen's left edge, so that the pointer
// crosses out of the window and in again before SDL knows its new place.
// None of that is a move of the mouse, whichever rule of the mouse ends
// the program; a real move afterwards is one.
struct ResizeCase {
    const char* program;
    bool move_ends_it;  // now, 2.5 s in: gindle takes it only in each cycle's last segment
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.program; }

class DesktopWmResizes : public testing::TestWithParam<ResizeCase> {};

TEST_P(DesktopWmResizes, AreNoMoveOfTheRestingPointerButARealMoveAfterThemIs) {
    const ResizeCase& c = GetParam();
    NEED_PROGRAM(c.program);
    XServer x(WindowManager::openbox);
    NEED_SERVER(x);
    // Beside the window as it opens (640x480 in the middle), inside it at 700x525.
    x.xdotool("mousemove 850 650");
    Program p(c.program, x, {"SESTICA_RECORD=session.script"});
    unsigned long w = x.wait_for_window(c.program);
    ASSERT_NE(w, 0u) << p.error_output();
    // serpak takes the mouse from its second segment on, 1.07 s in.
    pause_for(1.5);
    std::string id = std::to_string(w);
    x.xdotool("windowsize " + id + " 700 525");
    x.xdotool("windowsize " + id + " 1919 1000");
    pause_for(1.0);
    Geometry g = x.geometry(w);
    ASSERT_EQ(g.width, 1919) << "openbox did not give the window its second size";
    ASSERT_LT(g.x, 10) << "openbox did not move the window to the screen's edge";
    std::string script = p.folder() + "/session.script";
    ASSERT_TRUE(p.running()) << "the resizes ended it: " << p.error_output();
    EXPECT_EQ(moves_in(slurp(script)), 0) << slurp(script);
    x.xdotool("mousemove_relative -- 20 10");
    if (c.move_ends_it) {
        EXPECT_EQ(p.wait_exit(3), 0) << "a real move did not end it: " << p.error_output();
    } else {
        pause_for(1.0);
        p.signal(SIGTERM);
        EXPECT_EQ(p.wait_exit(3), 143) << p.error_output();
    }
    EXPECT_EQ(moves_in(slurp(script)), 1) << slurp(script);
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopWmResizes,
                         testing::Values(ResizeCase{"tarvel", true}, ResizeCase{"serpak", true},
                                         ResizeCase{"gindle", false}),
                         [](const testing::TestParamInfo<ResizeCase>& i) { return std::string(i.param.program); });

}  // namespace
