// The page's rules as plain values: the picture's place on the stage, and
// the page's raw events as the machine's input, through the pointer rules
// the desktop uses.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "web/page.h"

namespace {

using svc::InputEvent;
using svc::Rect;
using svc::web::PageEvent;
using svc::web::PageInput;
using svc::web::PageView;

// ------------------------------------------------------------ placement

struct PlaceCase {
    const char* name;
    // The stage is in device pixels, the frame in the video mode's own pixels.
    int stage_w, stage_h, frame_w, frame_h;
    // Left, top, width and height on the stage. For the 1170x1500 stage the height is 1170 * 3 / 4
    // = 877.5, rounded to 878, and the top is (1500 - 878) / 2 = 311.
    Rect picture;
    bool direct;
    // The frame enlarged by whole factors, each side rounded up on its own, before it is brought
    // down to the picture. 640x350 shown at 1440x1080 needs 2.25 and 3.09 times, so 3 and 4:
    // 1920x1400. Rows drawn directly expect 0 for both.
    int prescale_w, prescale_h;
};

std::ostream& operator<<(std::ostream& os, const PlaceCase& c) { return os << c.name; }

// The rows cover both ways the stage can limit the picture. At 2000x960 the height decides: 960 *
// 4 / 3 = 1280 wide, with bars of (2000 - 1280) / 2 = 360. At 500x400 the width decides, and the
// odd row left over puts the top at 12, not 13.
const PlaceCase place_cases[] = {
    // A phone held upright, 390 CSS pixels wide at 3 device pixels each.
    {"a phone upright: the full width, enlarged twice and brought down", 1170, 1500, 640, 480, {0, 311, 1170, 878},
     false, 1280, 960},
    // Held sideways, the controls beside the picture: the full height.
    {"a phone sideways: the full height", 1560, 1170, 640, 480, {0, 0, 1560, 1170}, false, 1920, 1440},
    {"twice 640x480 is drawn directly", 1280, 1000, 640, 480, {0, 20, 1280, 960}, true, 0, 0},
    {"nine times at 8K is drawn directly", 5760, 4320, 640, 480, {0, 0, 5760, 4320}, true, 0, 0},
    {"640x350 at 4:3 stretches its rows: never direct there", 1280, 960, 640, 350, {0, 0, 1280, 960}, false, 1280,
     1050},
    {"a full-height 1080 beside the panel", 1440, 1080, 640, 350, {0, 0, 1440, 1080}, false, 1920, 1400},
    {"bars at the sides of a wide stage", 2000, 960, 640, 480, {360, 0, 1280, 960}, true, 0, 0},
    {"smaller than the mode: brought down from the mode's own size", 500, 400, 640, 480, {0, 12, 500, 375}, false,
     640, 480},
};

class PagePlacement : public testing::TestWithParam<PlaceCase> {};

// Both sizes are given before anything is read, since the picture and its scaling depend on the
// two together.
TEST_P(PagePlacement, IsTheLargestFourThirdsThatFitsScaledSharply) {
    const PlaceCase& c = GetParam();
    PageView view;
    view.frame(c.frame_w, c.frame_h);
    view.stage(c.stage_w, c.stage_h);
    EXPECT_EQ(view.picture(), c.picture);
    EXPECT_EQ(view.scaling().direct, c.direct);
    EXPECT_EQ(view.scaling().prescale_w, c.prescale_w);
    EXPECT_EQ(view.scaling().prescale_h, c.prescale_h);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PagePlacement, testing::ValuesIn(place_cases));

// Each expectation builds on the calls before it, so their order matters. Being a plain TEST, it
// runs once, apart from the table's rows, which are registered under the Sizes prefix.
TEST(PagePlacement, SaysWhenItChanged) {
    PageView view;
    EXPECT_TRUE(view.stage(1280, 960));
    EXPECT_FALSE(view.stage(1280, 960));
    EXPECT_TRUE(view.stage(1280, 962));  // centred one row lower
    // Expects no change because a new view already assumes a 640x480 frame; the input tests below
    // rely on that too.
    EXPECT_FALSE(view.frame(640, 480));
    EXPECT_TRUE(view.frame(640, 350));   // same rectangle, scaled otherwise
    EXPECT_FALSE(view.frame(640, 350));
}

// ------------------------------------------------------------ input

// One page event, at a time in milliseconds, and the machine's input it
// gives (as text: "move X Y", "buttons N", "key T", one a line).
struct InputStep {
    // Unscoped, so that the table can write I::motion. picture and text_screen are no page events:
    // they switch the screen directly on PageInput.
    enum What { settle, focus_in, focus_out, motion, held, tap, typed, text_screen, picture } what;
    // Counted from the start of the case, not from the step before.
    int at_ms = 0;
    double x = 0, y = 0;  // motion: on the stage, device pixels; screen place: the same, rounded
    int buttons = 0;      // held, tap: the buttons held
    const char* code = "";
    const char* key = "";
    // The input expected from this step alone; left out, the step must give none.
    std::vector<std::string> gives{};
};

struct InputCase {
    const char* name;
    // Run in order on one PageInput, so a step's result can depend on earlier ones. A motion 100
    // ms after the picture appears gives nothing, while one at 500 ms gives a move.
    std::vector<InputStep> steps;
};

std::ostream& operator<<(std::ostream& os, const InputCase& c) { return os << c.name; }

// Turns events into text, so that a step's whole output compares in one go and a mismatch can be
// read. A quit is spelled out too, and so shows up where none is expected.
std::vector<std::string> described(const std::deque<InputEvent>& events) {
    std::vector<std::string> out;
    for (const InputEvent& e : events) {
        switch (e.kind) {
        case InputEvent::Kind::key: out.push_back("key " + e.key); break;
        case InputEvent::Kind::mouse_move: out.push_back("move " + std::to_string(e.x) + " " + std::to_string(e.y)); break;
        case InputEvent::Kind::mouse_buttons: out.push_back("buttons " + std::to_string(e.buttons)); break;
        case InputEvent::Kind::quit: out.push_back("quit"); break;
        }
    }
    return out;
}

using I = InputStep;

// The stage is 2000x960 device pixels; 640x480 shows at 2x from x = 360.
const InputCase input_cases[] = {
    {"a motion maps onto the picture's mode pixels",
     {{I::picture, 0}, {I::motion, 500, 361, 1, 0, "", "", {"move 0 0"}},
      {I::motion, 520, 1000, 500, 0, "", "", {"move 320 250"}}}},
    {"the first motion after the picture appears is no move",
     {{I::picture, 0}, {I::motion, 100, 800, 400}, {I::motion, 150, 810, 400, 0, "", "", {"move 225 200"}}}},
    {"the bars clamp to the picture's edge",
     {{I::picture, 0}, {I::motion, 500, 10, 10, 0, "", "", {"move 0 5"}},
      {I::motion, 520, 1990, 950, 0, "", "", {"move 639 475"}}}},
    {"motions over the hidden picture of the text screen are no moves",
     {{I::motion, 500, 600, 400}, {I::motion, 600, 700, 400}}},
    {"a stage change settles the pointer",
     {{I::picture, 0}, {I::motion, 500, 400, 100, 0, "", "", {"move 20 50"}}, {I::settle, 1000},
      {I::motion, 1100, 500, 100}, {I::motion, 1200, 600, 100, 0, "", "", {"move 120 50"}}}},
    {"the click that focuses the page is not the program's",
     {{I::focus_in, 0}, {I::held, 100, 0, 0, 1}, {I::held, 150, 0, 0, 0}, {I::held, 700, 0, 0, 1, "", "", {"buttons 1"}},
      {I::held, 750, 0, 0, 0, "", "", {"buttons 0"}}}},
    {"a press while the page has no focus is not the program's",
     {{I::held, 100, 0, 0, 1}, {I::held, 150, 0, 0, 0}}},
    {"a tap is the program's even when it focuses the page",
     {{I::focus_in, 0}, {I::tap, 50, 0, 0, 1, "", "", {"buttons 1"}}, {I::tap, 90, 0, 0, 0, "", "", {"buttons 0"}}}},
    {"two buttons pressed together are two changes in one word",
     {{I::focus_in, 0}, {I::held, 500, 0, 0, 3, "", "", {"buttons 1", "buttons 3"}},
      {I::held, 600, 0, 0, 2, "", "", {"buttons 2"}}}},
    {"a control's key is the typed key", {{I::typed, 0, 0, 0, 0, "Escape", "Escape", {"key \x1b"}}}},
};

class PageInputRules : public testing::TestWithParam<InputCase> {};

TEST_P(PageInputRules, GiveTheMachineWhatTheUserDid) {
    PageView view;
    // With 640x480 on this stage the picture is 1280x960 from x = 360. A motion to (1000, 500)
    // thus becomes (1000 - 360) / 2 = 320 and 500 / 2 = 250, and one to (10, 10) would fall at
    // -175 and is clamped to 0.
    view.stage(2000, 960);
    PageInput input(view);
    for (const InputStep& s : GetParam().steps) {
        // The table counts in milliseconds, the page's events in seconds.
        double t = s.at_ms / 1000.0;
        PageEvent e;
        e.time = t;
        switch (s.what) {
        // Skips the comparison below, so a "gives" on such a step would go unchecked.
        case I::picture: input.text_screen(false, t); continue;
        case I::text_screen: input.text_screen(true, t); continue;
        case I::settle: e.kind = PageEvent::Kind::settle; break;
        case I::focus_in:
        case I::focus_out:
            e.kind = PageEvent::Kind::focus;
            e.gained = s.what == I::focus_in;
            break;
        case I::motion:
            e.kind = PageEvent::Kind::motion;
            e.x = s.x;
            e.y = s.y;
            // The same place as on the stage, as if the stage began at the screen's corner; int
            // drops any fraction.
            e.screen_x = int(s.x);
            e.screen_y = int(s.y);
            break;
        case I::held:
        case I::tap:
            e.kind = PageEvent::Kind::buttons;
            e.buttons = s.buttons;
            // The only difference between tap and held. It decides whether a press just after the
            // focus counts: a tap at 50 ms does, a mouse press at 100 ms does not.
            e.touch = s.what == I::tap;
            break;
        case I::typed:
            e.kind = PageEvent::Kind::key;
            e.key = svc::web::DomKeyDown{s.code, s.key};
            break;
        }
        // A new queue for each step, so input from an earlier step cannot satisfy or spoil this
        // one's comparison.
        std::deque<InputEvent> out;
        input.take(e, out);
        EXPECT_EQ(described(out), s.gives) << "at " << s.at_ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Events, PageInputRules, testing::ValuesIn(input_cases));

}  // namespace
