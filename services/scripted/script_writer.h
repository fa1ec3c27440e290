// The session recorder: the input that reaches a program, written as a
// script that replays it on virtual time.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "kit/backend.h"

namespace svc {

// Where a script goes as it is written: a file, a page, a stream.
class ScriptSink {
public:
    virtual ~ScriptSink() = default;
    // Writes `text`, whole lines, out at once; false when it could not.
    virtual bool write(std::string_view text) = 0;
};

// A stream as a sink, flushed after every write.
class StreamScriptSink final : public ScriptSink {
public:
    explicit StreamScriptSink(std::ostream& out) : out_(out) {}
    bool write(std::string_view text) override {
        out_.write(text.data(), std::streamsize(text.size()));
        out_.flush();
        return bool(out_);
    }

private:
    std::ostream& out_;
};

// Writes a script line by line as the input comes, each line written out
// at once, so a run that is killed leaves a script that reads up to its
// last input.
class ScriptWriter {
public:
    explicit ScriptWriter(ScriptSink& out) : out_(&out) {}
    explicit ScriptWriter(std::ostream& out) : own_(std::make_unique<StreamScriptSink>(out)), out_(own_.get()) {}

    // The set-up lines: the clock the run found at time 0, then the
    // settings that differ from a script's defaults.
    void begin(const DosTime& origin, int video_memory_kib, bool mouse);

    // One input event as the program was handed it at `time` seconds: a key
    // as its key text, a move in the driver's pixels, a button change as a
    // press or release of each button that changed, a quit as a stop.
    void input(double time, const InputEvent& event);

    // Whether every line so far was written.
    bool good() const { return good_; }

private:
    void line(double time, const std::string& what);
    void write(const std::string& text) { good_ = out_->write(text) && good_; }

    std::unique_ptr<ScriptSink> own_;
    ScriptSink* out_;
    bool good_ = true;
    int buttons_ = 0;
};

// The script's word for key text `key` after "key": its name when it has
// one, else the text in double quotes (one character, or NUL and a scan
// code). Empty for a text no key gives.
std::string script_key(std::string_view key);

// A time of a script line: seconds with at most six decimals, no exponent.
std::string script_time(double seconds);

// A backend that is `inner`, the input it hands over recorded as a script
// into the file `path` with the time now() gives as it is handed over.
// That is the program's look at the input, not its arrival: a key that came
// while a frame was drawn is recorded at the look after the frame. A replay
// on virtual time, where drawing takes no time, takes each input at its
// first look at or after the recorded time, so keys, tones and the end are
// the same, while a picture around an input can be a frame off.
// Throws std::runtime_error when the file cannot be opened. A write that
// fails later (no room, the file size limit) is said at once, in one line
// with `program_name` before it; the script is kept to its last whole line,
// the session goes on unrecorded, and a run that would end with status 0
// ends with status 6 (RunStopped from finish()).
std::unique_ptr<Backend> make_recording_backend(std::unique_ptr<Backend> inner, const std::string& path,
                                                const std::string& program_name);

// The same into `out`; `name` names the recording in the message when a
// write fails, which is said at once as above.
std::unique_ptr<Backend> make_recording_backend(std::unique_ptr<Backend> inner, std::unique_ptr<ScriptSink> out,
                                                const std::string& name, const std::string& program_name);

}  // namespace svc
