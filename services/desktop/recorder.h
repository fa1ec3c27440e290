// The speaker recorded from its synthesis, with or without a sound card:
// the tones the program gives, on backend time, rendered as a scripted run
// renders them (kit/speaker_render.h) at the speaker's default level, the
// window's volume and mute aside. Ctrl+F6 records into the next capture
// file and stops; SESTICA_WAV records the whole session. Each file is
// written as the samples come, its header fixed twice a second; one that
// meets a full disk or the file size limit keeps what reached it.
#pragma once

#include <functional>
#include <string>

#include "kit/backend.h"
#include "kit/speaker_render.h"
#include "files/wav_stream.h"
#include "desktop/captures.h"

namespace svc::desktop {

class Recorder {
public:
    // `now` gives backend time; `session`, when not empty, names the file
    // that records the whole session (SESTICA_WAV), from time 0. Throws
    // std::runtime_error when that file cannot be written.
    Recorder(std::string name, std::function<double()> now, const std::string& session = "");
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void sound(const Tone& tone);
    void beep();
    void silence();

    // Ctrl+F6: starts a recording into the next capture file, or ends the
    // one that runs. Returns the title's note.
    std::string toggle(Captures& captures);
    bool recording() const { return capture_.is_open(); }

    // Writes what sounded up to now. Called often.
    void write_sounded();

    // The end of the run: the capture recording ends now, the session's
    // takes what still sounds; both saved.
    void close();

    // Whether the session's file (SESTICA_WAV) failed: said at once, what
    // reached it kept, its header naming it; the run is then no success.
    bool session_failed() const { return session_failed_; }

private:
    struct File {
        WavStream wav;
        double header_fixed = 0;
        bool is_open() const { return wav.is_open(); }
    };
    void record_session(const std::string& path);
    void append(const float* samples, std::size_t count);
    // False, said once, when the file failed; it is closed, cut short.
    bool check(File& f, const char* what);
    // Says why the closed `wav` (`what`: "sound", "recording") failed, or
    // that it was cut short and what of it is kept; returns the title's note.
    std::string report_failure(const WavStream& wav, const char* what) const;
    void fix_headers();
    std::string stop_capture();

    std::string name_;
    std::function<double()> now_;
    File session_, capture_;
    SpeakerRender render_;
    bool closed_ = false;
    bool session_failed_ = false;
};

}  // namespace svc::desktop
