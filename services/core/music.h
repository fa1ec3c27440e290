// The music-string player: turns PLAY-style strings into speaker entries.
//
// Octave, default length and tempo persist from one string to the next.
#pragma once

#include <string_view>
#include <vector>

#include "kit/backend.h"

namespace svc {

struct SpeakerEntry {
    int hz;     // 0 for a rest
    int units;  // length in sound units
    bool operator==(const SpeakerEntry&) const = default;
};

class MusicPlayer {
public:
    // The entries of one music string, in order; throws IllegalFunctionCall
    // for a command it does not know or a number out of range.
    std::vector<SpeakerEntry> parse(std::string_view music);

    int octave() const { return octave_; }
    int length() const { return length_; }
    int tempo() const { return tempo_; }

    // Pitch of note `index` (0 = C .. 11 = B) in `octave`, in whole Hz.
    static int pitch(int index, int octave);

private:
    int octave_ = 4, length_ = 4, tempo_ = 120;
};

}  // namespace svc
