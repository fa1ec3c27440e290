// The music-string player: commands O L T P, notes with sharps and flats,
// octave steps, and the pitch and length formulas of the PC speaker.
#include "core/music.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/errors.h"

namespace svc {

namespace {

// Frequencies of the seventh octave, C to B, in Hz.
constexpr int top_octave[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

// Semitone of each letter A..G above C.
constexpr int letter_semitone[7] = {9, 11, 0, 2, 4, 5, 7};

}  // namespace

int MusicPlayer::pitch(int index, int octave) {
    // F / 2^(6 - octave), rounded half up; above octave 6 (B+ of octave 6) it doubles.
    if (octave > 6) return top_octave[index] << (octave - 6);
    int divisor = 1 << (6 - octave);
    return (2 * top_octave[index] + divisor) / (2 * divisor);
}

std::vector<SpeakerEntry> MusicPlayer::parse(std::string_view music) {
    std::vector<SpeakerEntry> entries;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < music.size() && music[i] == ' ') ++i;
    };
    auto number = [&](char command, int low, int high) {
        skip_blanks();
        if (i >= music.size() || !std::isdigit(static_cast<unsigned char>(music[i])))
            illegal(std::string("music command ") + command + " needs a number");
        long n = 0;
        while (i < music.size() && std::isdigit(static_cast<unsigned char>(music[i]))) {
            n = n * 10 + (music[i] - '0');
            if (n > high) n = long(high) + 1;  // stays out of range without overflowing
            ++i;
        }
        if (n < low || n > high)
            illegal(std::string("music command ") + command + " out of range");
        return int(n);
    };
    auto length_units = [&](int l) { return 96000 / (tempo_ * l); };

    while (true) {
        skip_blanks();
        if (i >= music.size()) break;
        char c = char(std::toupper(static_cast<unsigned char>(music[i++])));
        switch (c) {
        case 'O': octave_ = number(c, 0, 6); break;
        case 'L': length_ = number(c, 1, 64); break;
        case 'T': tempo_ = number(c, 32, 255); break;
        case 'P': entries.push_back({0, length_units(number(c, 1, 64))}); break;
        case '>': if (octave_ < 6) ++octave_; break;
        case '<': if (octave_ > 0) --octave_; break;
        case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': {
            int semitone = octave_ * 12 + letter_semitone[c - 'A'];
            if (i < music.size() && (music[i] == '+' || music[i] == '#')) {
                ++semitone;
                ++i;
            } else if (i < music.size() && music[i] == '-') {
                --semitone;
                ++i;
            }
            // C- of octave 0 lies below the speaker's range; B+ of octave 6 is the top C.
            if (semitone < 0) illegal("note below octave 0");
            int u = length_units(length_);
            int sounding = std::max(1, 7 * u / 8);
            entries.push_back({pitch(semitone % 12, semitone / 12), sounding});
            if (u / 8 > 0) entries.push_back({0, u / 8});
            break;
        }
        default: illegal(std::string("unknown music command ") + music[i - 1]);
        }
    }
    return entries;
}

}  // namespace svc
