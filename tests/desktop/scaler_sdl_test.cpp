// The scaler beside SDL's own software renderer doing the two passes the
// presenter asked of it before (nearest enlargement to a target texture,
// then linear filtering down to the window), on a surface with no display.
// Whole scales agree exactly. SDL's linear stretch rounds its weights more
// coarsely than a graphics card's filtering, which the scaler follows: at
// fractional scales the two stay within 6 of 255 per channel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "kit/scaler.h"
#include "kit/view.h"

namespace {

using svc::Rect;

struct SdlCase {
    const char* name;
    int frame_w, frame_h, out_w, out_h;
    int tolerance;
};
std::ostream& operator<<(std::ostream& out, const SdlCase& c) { return out << c.name; }

// SDL's software renderer drawing `argb` (frame_w x frame_h) into a surface
// of out_w x out_h as the renderer path of the presenter does.
std::vector<std::uint32_t> sdl_two_pass(const std::vector<std::uint32_t>& argb, const SdlCase& c) {
    std::vector<std::uint32_t> out;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, c.out_w, c.out_h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    SDL_Texture* t =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, c.frame_w, c.frame_h) : nullptr;
    if (t) {
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        SDL_UpdateTexture(t, nullptr, argb.data(), c.frame_w * 4);
        auto s = svc::scaling_for(Rect{0, 0, c.out_w, c.out_h}, c.frame_w, c.frame_h);
        if (s.direct) {
            SDL_RenderCopy(r, t, nullptr, nullptr);
        } else {
            SDL_Texture* p =
                SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, s.prescale_w, s.prescale_h);
            SDL_SetTextureScaleMode(p, SDL_ScaleModeLinear);
            SDL_SetRenderTarget(r, p);
            SDL_RenderCopy(r, t, nullptr, nullptr);
            SDL_SetRenderTarget(r, nullptr);
            SDL_RenderCopy(r, p, nullptr, nullptr);
            SDL_DestroyTexture(p);
        }
        SDL_RenderPresent(r);
        for (int y = 0; y < c.out_h; ++y) {
            auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(target->pixels) +
                                                               std::ptrdiff_t(y) * target->pitch);
            out.insert(out.end(), row, row + c.out_w);
        }
        SDL_DestroyTexture(t);
    }
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
    return out;
}

class ScalerBesideSdl : public ::testing::TestWithParam<SdlCase> {};

TEST_P(ScalerBesideSdl, LooksAsTheSoftwareRendererDid) {
    const SdlCase& c = GetParam();
    std::array<std::uint32_t, 16> colours{};
    for (std::uint32_t i = 0; i < 16; ++i)
        colours[i] = 0xFF000000u | (i * 37 & 255) << 16 | (i * 91 & 255) << 8 | (i * 53 & 255);
    std::vector<std::uint8_t> pixels(std::size_t(c.frame_w) * std::size_t(c.frame_h));
    unsigned s = 7;
    for (auto& v : pixels) {
        s = s * 1103515245u + 12345u;
        v = std::uint8_t((s >> 16) & 15);
    }
    std::vector<std::uint32_t> argb(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) argb[i] = colours[pixels[i]];
    std::vector<std::uint32_t> want = sdl_two_pass(argb, c);
    ASSERT_EQ(want.size(), std::size_t(c.out_w) * std::size_t(c.out_h)) << SDL_GetError();

    svc::Scaler scaler;
    scaler.layout(c.frame_w, c.frame_h, c.out_w, c.out_h);
    std::vector<std::uint32_t> got(want.size());
    scaler.draw(pixels.data(), colours, Rect{0, 0, c.frame_w, c.frame_h}, got.data(), c.out_w);
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        for (int k = 0; k < 24; k += 8) {
            int d = std::abs(int((got[i] >> k) & 255) - int((want[i] >> k) & 255));
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
    EXPECT_LE(worst, c.tolerance) << "worst at " << at % std::size_t(c.out_w) << "," << at / std::size_t(c.out_w);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalerBesideSdl,
                         ::testing::Values(SdlCase{"mode12_1x", 640, 480, 640, 480, 0},
                                           SdlCase{"mode12_2x", 640, 480, 1280, 960, 0},
                                           SdlCase{"mode12_1440x1080", 640, 480, 1440, 1080, 6},
                                           SdlCase{"mode12_777x555", 640, 480, 777, 555, 6},
                                           SdlCase{"mode9_1440x1080", 640, 350, 1440, 1080, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
