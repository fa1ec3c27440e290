// The session recorder: script lines for input events, and the backend
// decorator that records what its backend hands over.
#include "scripted/script_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "kit/forwarding_backend.h"
#include "kit/quoting.h"
#include "files/safe_file.h"
#include "scripted/script_reader.h"

namespace svc {

std::string script_key(std::string_view key) {
    std::string name;
    if (key_name_of(key, name)) return name;
    bool extended = key.size() == 2 && key[0] == '\0';
    if (key.size() != 1 && !extended) return "";
    std::string out = "\"";
    for (char ch : key) {
        auto c = static_cast<unsigned char>(ch);
        if (printable(c) && c != '"' && c != '\\' && !extended)
            out += ch;
        else
            out += hex_escaped(c);
    }
    return out + "\"";
}

std::string script_time(double seconds) {
    char buf[48];
    // Fixed notation in the C locale's form; a time beyond a few days of
    // seconds is no time a run reaches.
    int n = std::snprintf(buf, sizeof buf, "%.6f", std::min(std::max(0.0, seconds), 1e12));
    if (n <= 0 || std::size_t(n) >= sizeof buf) return "0";
    std::string out(buf, std::size_t(n));
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

void ScriptWriter::begin(const DosTime& origin, int video_memory_kib, bool mouse) {
    // The reader takes the DOS clock's years only: a clock outside them is
    // written as the DOS clock shows it (the desktop's clock already is).
    DosTime o = dos_date_in_range(origin);
    long h = std::clamp(o.hundredths, 0L, 8639999L);
    char clock[64];
    std::snprintf(clock, sizeof clock, "clock %04d-%02d-%02d %02ld:%02ld:%02ld.%02ld\n", o.year, o.month, o.day,
                  h / 360000, h / 6000 % 60, h / 100 % 60, h % 100);
    std::string lines = clock;
    if (video_memory_kib != 256) lines += "video-memory " + std::to_string(video_memory_kib) + "\n";
    if (!mouse) lines += "no-mouse\n";
    write(lines);
}

void ScriptWriter::input(double time, const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::key: {
        std::string key = script_key(e.key);
        if (!key.empty()) {
            line(time, "key " + key);
        } else {
            std::string bytes;
            for (char c : e.key) bytes += hex_escaped(static_cast<unsigned char>(c));
            write("# at " + script_time(time) + " a key text no key gives: \"" + bytes + "\"\n");
        }
        break;
    }
    case InputEvent::Kind::mouse_move:
        line(time, "move " + std::to_string(std::clamp(e.x, -32768, 32767)) + " " +
                       std::to_string(std::clamp(e.y, -32768, 32767)));
        break;
    case InputEvent::Kind::mouse_buttons: {
        static const struct {
            int bit;
            const char* name;
        } buttons[] = {{1, "left"}, {2, "right"}, {4, "middle"}};
        for (const auto& b : buttons)
            if ((e.buttons ^ buttons_) & b.bit)
                line(time, std::string(e.buttons & b.bit ? "press " : "release ") + b.name);
        buttons_ = e.buttons & 7;
        break;
    }
    case InputEvent::Kind::quit: line(time, "stop"); break;
    }
}

void ScriptWriter::line(double time, const std::string& what) {
    write("at " + script_time(time) + " " + what + "\n");
}

namespace {

// A file opened by safe_file as a sink: each write goes out at once.
class FileScriptSink final : public ScriptSink {
public:
    explicit FileScriptSink(OutputFile file) : file_(std::move(file)) {}
    bool write(std::string_view text) override { return file_.write(text) && file_.sync(); }
    OutputFile& file() { return file_; }

private:
    OutputFile file_;
};

// What the recorder changes of its backend: the input it hands over is
// written down, the set-up lines before the first call that needs them,
// and the run's end checks the script is whole.
class RecordingBackend final : public ForwardingBackend {
public:
    // Into `out`; `file` is `out` when it is a file's, closed at the end.
    RecordingBackend(std::unique_ptr<Backend> inner, std::unique_ptr<ScriptSink> out, std::string name,
                     std::string program_name, FileScriptSink* file)
        : ForwardingBackend(std::move(inner)),
          out_(std::move(out)),
          name_(std::move(name)),
          program_(std::move(program_name)),
          file_(file),
          writer_(*out_) {}

    bool next_input(InputEvent& event) override {
        if (!inner().next_input(event)) return false;
        begin();
        if (!failed_) writer_.input(inner().now(), event);
        check();
        return true;
    }

    DosTime clock_origin() override {
        begin();
        return inner().clock_origin();
    }

    // The session reads the system's clock as an unrecorded one does; the
    // script keeps the clock at the start, from which a replay's virtual
    // clock runs, so the replay reads what the session read while the
    // system's clock ran on steadily (no clock set by hand, no change of
    // summer time in between).
    DosTime read_clock() override {
        begin();
        return inner().read_clock();
    }
    void finish(int status) override {
        begin();
        check();
        if (file_ && !file_->file().close()) cut_short();
        inner().finish(status);
        // A session that ended well, but whose recording is not whole, is
        // no success.
        if (failed_ && status == 0) throw RunStopped{status_trace_failed};
    }

private:
    // The set-up lines, once, before the first input: the clock is the
    // one the program asks for at its start.
    void begin() {
        if (begun_) return;
        begun_ = true;
        writer_.begin(inner().clock_origin(), inner().video_memory_kib(), inner().has_mouse());
        check();
    }

    // After each line: how far the script is whole, or, once a write has
    // failed, a file cut back to that (a sink keeps the writes it took,
    // each of whole lines).
    void check() {
        if (failed_) return;
        if (writer_.good() && (!file_ || file_->file().good())) {
            if (file_) whole_ = file_->file().written();
            return;
        }
        if (file_) file_->file().keep_cut("", whole_);
        cut_short();
    }

    // Says once that the recording is cut short, and why.
    void cut_short() {
        if (said_) return;
        failed_ = said_ = true;
        std::string error = file_ && !file_->file().error().empty() ? file_->file().error() : "a write failed";
        std::fprintf(stderr, "%s: the recording %s is cut short: %s; the lines before are kept\n", program_.c_str(),
                     trace_quoted(name_).c_str(), error.c_str());
    }

    std::unique_ptr<ScriptSink> out_;
    std::string name_;     // the recording, as messages name it
    std::string program_;  // before every message
    FileScriptSink* file_;
    ScriptWriter writer_;
    bool begun_ = false;
    bool failed_ = false, said_ = false;
    std::uint64_t whole_ = 0;  // bytes of the script's whole lines written
};

}  // namespace

std::unique_ptr<Backend> make_recording_backend(std::unique_ptr<Backend> inner, const std::string& path,
                                                const std::string& program_name) {
    OutputFile file = open_trace(path, "the recording");
    if (!file.good())
        throw std::runtime_error("cannot write the recording " + trace_quoted(path) + ": " + file.error());
    auto sink = std::make_unique<FileScriptSink>(std::move(file));
    FileScriptSink* file_sink = sink.get();
    return std::make_unique<RecordingBackend>(std::move(inner), std::move(sink), file_sink->file().path(), program_name,
                                              file_sink);
}

std::unique_ptr<Backend> make_recording_backend(std::unique_ptr<Backend> inner, std::unique_ptr<ScriptSink> out,
                                                const std::string& name, const std::string& program_name) {
    return std::make_unique<RecordingBackend>(std::move(inner), std::move(out), name, program_name, nullptr);
}

}  // namespace svc
