// The presenter in a window of a private Xvfb, where no graphics card
// renders: what the screen shows after each picture, whether the picture
// went out as the surface's pixels or as a fill of one colour, must be the
// picture the scaler draws, between black bars.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "desktop/presenter.h"
#include "kit/colour.h"
#include "kit/kept_frame.h"
#include "kit/scaler.h"
#include "xsession.h"

namespace {

using desktop_test::Rgb8;
using desktop_test::XServer;
using testing_support::Picture;

constexpr int frame_w = 640, frame_h = 480, window_w = 900, window_h = 600;

// A frame's colour numbers: `background` everywhere, and `box` (colour
// number, or -1 for none) over columns x0..x1 and rows y0..y1.
struct TestFrame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t(frame_w) * frame_h);
    std::array<svc::Rgb, 16> colours{};

    TestFrame(int background, int box = -1, int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0) {
        for (int c = 0; c < 16; ++c)
            colours[std::size_t(c)] = {std::uint8_t(c * 4), std::uint8_t(63 - c * 4), std::uint8_t((c * 23) % 64)};
        for (int y = 0; y < frame_h; ++y)
            for (int x = 0; x < frame_w; ++x)
                pixels[std::size_t(y * frame_w + x)] =
                    std::uint8_t(box >= 0 && x >= x0 && x <= x1 && y >= y0 && y <= y1 ? box : background);
    }
    svc::Frame frame() const {
        svc::Frame f;
        f.width = frame_w;
        f.height = frame_h;
        f.pixels = pixels;
        f.colours = colours;
        return f;
    }
};

// The window's pixels as they should be: the scaler's picture, black bars.
Picture expected(const TestFrame& t) {
    svc::Rect place = svc::picture_rect(window_w, window_h, frame_w, frame_h, false);
    std::array<std::uint32_t, 16> values{};
    for (std::size_t c = 0; c < 16; ++c)
        values[c] = std::uint32_t(svc::component8(t.colours[c].r)) << 16 |
                    std::uint32_t(svc::component8(t.colours[c].g)) << 8 | svc::component8(t.colours[c].b);
    std::vector<std::uint32_t> out(std::size_t(window_w) * window_h, 0);
    svc::Scaler s;
    s.layout(frame_w, frame_h, place.w, place.h);
    s.draw(t.pixels.data(), values, svc::Rect{0, 0, frame_w, frame_h}, out.data() + place.y * window_w + place.x,
           window_w);
    Picture p;
    p.width = window_w;
    p.height = window_h;
    for (std::uint32_t v : out) p.pixels.push_back({std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    return p;
}

// How many of the window's pixels on `screen` (its top left at 0, 0) differ
// from `want`, and the first that does.
long differing(const Picture& screen, const Picture& want, std::string& first) {
    long n = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (screen.at(x, y) != want.at(x, y) && n++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y);
    return n;
}

class DesktopPresenter : public testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no Xvfb";
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("presenter", 0, 0, window_w, window_h, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        pump();
        presenter = std::make_unique<svc::desktop::Presenter>(window, false, false);
        ASSERT_TRUE(presenter->ok());
    }
    void TearDown() override {
        presenter.reset();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void pump() {
        for (int i = 0; i < 20; ++i) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
    }
    // Shows `t` as a program's next frame, kept and handed over with its
    // changed part as the services do, and how many pixels are wrong.
    long show(const TestFrame& t, std::string& first) {
        shown.keep(t.frame());
        if (presenter->take(shown.view())) presenter->present_changes();
        return differing(x.screenshot(), expected(t), first);
    }

    XServer x;
    svc::KeptFrame shown;
    SDL_Window* window = nullptr;
    std::unique_ptr<svc::desktop::Presenter> presenter;
};

// Pictures of one colour and pictures of several in turn: a part drawn
// after a fill, a large part that sends the whole window, a palette change
// of one colour, the window drawn again whole as on an expose.
TEST_F(DesktopPresenter, ShowsEachPictureWhetherFilledOrDrawn) {
    const struct {
        const char* what;
        TestFrame frame;
    } steps[] = {
        {"one colour first", TestFrame(1)},
        {"a small box on another colour", TestFrame(2, 9, 300, 200, 340, 230)},
        {"one colour again", TestFrame(1)},
        {"a small box on that colour", TestFrame(1, 9, 100, 100, 120, 110)},
        {"another colour", TestFrame(5)},
        {"a box over most of it", TestFrame(5, 12, 0, 0, 600, 470)},
        {"one colour once more", TestFrame(3)},
        {"a box over most of that", TestFrame(3, 7, 20, 10, 639, 479)},
        {"a box over all but a corner", TestFrame(6, 7, 20, 10, 639, 479)},
    };
    for (const auto& s : steps) {
        std::string first;
        EXPECT_EQ(show(s.frame, first), 0) << s.what << ": first wrong pixel " << first;
    }
    // The same colour number, its palette changed.
    TestFrame recoloured(3);
    recoloured.colours[3] = {63, 63, 0};
    std::string first;
    EXPECT_EQ(show(recoloured, first), 0) << "recoloured: " << first;
    // Something else drawn over the window, then the window drawn whole.
    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
    SDL_UpdateWindowSurface(window);
    presenter->present();
    EXPECT_EQ(differing(x.screenshot(), expected(recoloured), first), 0) << "drawn whole: " << first;
}

}  // namespace
