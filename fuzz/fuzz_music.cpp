// Fuzzes the music-string player. The input is a run of music strings, one
// a line, played by one player so that octave, length and tempo carry over.
// A bad string may only end in IllegalFunctionCall; every entry it gives is
// a pitch or a rest of at least one unit, and the settings stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "core/errors.h"
#include "core/music.h"

const char* const fuzz_support::target_name = "fuzz_music";

namespace {

using fuzz_support::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    svc::MusicPlayer player;
    while (!input.empty()) {
        std::size_t end = input.find('\n');
        std::string_view music = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        try {
            for (const svc::SpeakerEntry& e : player.parse(music)) {
                require(e.units >= 1, "an entry shorter than one unit");
                require(e.units <= 96000 / (32 * 1), "an entry longer than a whole note at the slowest tempo");
                require(e.hz == 0 || (e.hz >= svc::MusicPlayer::pitch(0, 0) && e.hz <= 2 * 7902),
                        "a pitch outside the speaker's octaves");
            }
        } catch (const svc::IllegalFunctionCall& e) {
            require(!e.detail.empty(), "an Illegal function call that does not say why");
        }
        require(player.octave() >= 0 && player.octave() <= 6, "octave out of range");
        require(player.length() >= 1 && player.length() <= 64, "length out of range");
        require(player.tempo() >= 32 && player.tempo() <= 255, "tempo out of range");
    }
    return 0;
}
