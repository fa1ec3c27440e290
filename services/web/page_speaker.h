// The speaker on the page: one voice through WebAudio (speaker.js), its
// tones placed on the audio context's sample clock once the browser lets
// the page sound; and its recording (Ctrl+F6 and the page's button), whose
// final samples go to the page as WAV bytes about twice a second. The
// samples are made at the speaker's default level, as a recording keeps
// them; the page scales what is heard by its volume and sound switch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/backend.h"
#include "kit/speaker.h"
#include "kit/tone_placement.h"
#include "kit/voice_feed.h"

namespace svc::web {

class PageSpeaker {
public:
    // `now` gives backend time; the page's volume control starts at
    // `volume`, the level its address gave.
    PageSpeaker(std::function<double()> now, int volume);

    // The services' speaker calls, forwarded by the backend: a tone placed
    // on the audio clock (before the page sounds it passes unheard, on
    // time), End program's silence, the full key buffer's beep.
    void sound(const Tone& tone);
    void silence();
    void beep();

    // At every look at the input (PageEvents): a recording asked for
    // begins once the page sounds, one that runs takes what became final.
    void look();

    // Starts recording, or ends the recording and hands it over whole;
    // whether it now records. The page's keys and button
    // (sestica_toggle_sound_recording).
    bool toggle_recording();

    // The end of the run: a recording ends and is handed over, and the
    // speaker falls silent. The backend's finish() calls it.
    void end();

private:
    // Whether the page sounds now; anchors the tones' placement.
    bool audio_ready();
    std::shared_ptr<const SquareTable> wave(int hz) { return waves_->wave(hz); }
    void post(const VoiceFeed::Segment& s);
    void keep_sound();
    void end_recording();
    bool recording_or_wanted() const { return recording_ || wanted_; }

    std::function<double()> now_;
    float level_;

    // One voice, its tones placed on the audio context's sample clock.
    int rate_ = 0;
    std::unique_ptr<TonePlacement> placement_;
    std::unique_ptr<VoiceFeed> voice_;
    std::unique_ptr<WaveCache> waves_;

    // The recording: asked for (it begins once the page sounds), or going,
    // with the final samples not yet handed over.
    bool wanted_ = false, recording_ = false;
    int recording_rate_ = 0;
    std::uint64_t recorded_ = 0;
    std::vector<float> kept_;
};

}  // namespace svc::web
