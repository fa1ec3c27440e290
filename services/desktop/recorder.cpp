// The recordings of the speaker's synthesis.
#include "desktop/recorder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "kit/quoting.h"
#include "files/safe_file.h"

namespace svc::desktop {

namespace {

constexpr double header_interval = 0.5;  // seconds between fixes of a recording's header

}  // namespace

Recorder::Recorder(std::string name, std::function<double()> now, const std::string& session)
    : name_(std::move(name)), now_(std::move(now)),
      render_([this](const float* samples, std::size_t count) { append(samples, count); }) {
    if (!session.empty()) record_session(session);
}

Recorder::~Recorder() { close(); }

void Recorder::record_session(const std::string& path) {
    if (!session_.wav.open(open_trace(path, "the sound file"), SpeakerRender::rate)) {
        std::string why = session_.wav.error();
        session_.wav.close();
        throw std::runtime_error("cannot write the sound " + trace_quoted(path) + ": " + why);
    }
    session_.header_fixed = now_();
}

void Recorder::append(const float* samples, std::size_t count) {
    if (session_.is_open()) session_.wav.append(samples, count);
    if (capture_.is_open()) capture_.wav.append(samples, count);
}

void Recorder::sound(const Tone& tone) {
    // A tone given for now is often a moment old when it reaches here (the
    // sound card's lock, the call itself): rendered only up to its start, it
    // keeps its place.
    render_.sound(tone, std::min(now_(), tone.start));
    fix_headers();
}

void Recorder::beep() {
    render_.beep(now_());
    fix_headers();
}

void Recorder::silence() {
    render_.silence(now_());
    fix_headers();
}

void Recorder::write_sounded() {
    if (closed_) return;
    render_.advance(now_());
    fix_headers();
}

// Each file's header names what it holds at least every half second, so a
// run that is killed leaves a file that reads; a failed write is said once.
void Recorder::fix_headers() {
    double t = now_();
    for (File* f : {&session_, &capture_}) {
        if (!f->is_open()) continue;
        if (t - f->header_fixed >= header_interval) {
            f->wav.fix_header();
            f->header_fixed = t;
        }
        check(*f, f == &session_ ? "sound" : "recording");
    }
}

bool Recorder::check(File& f, const char* what) {
    if (f.wav.error().empty()) return true;
    // Closed, what reached the file is kept, its header naming it.
    f.wav.close();
    if (&f == &session_) session_failed_ = true;
    report_failure(f.wav, what);
    return false;
}

// Once the stream is closed: why it failed, and what of it is kept.
std::string Recorder::report_failure(const WavStream& wav, const char* what) const {
    std::string path = trace_quoted(wav.path());
    double kept = double(wav.kept_samples()) / SpeakerRender::rate;
    char seconds[64];
    if (std::string(what) == "sound") {
        std::string tail;
        if (wav.cut()) {
            std::snprintf(seconds, sizeof seconds, "; its first %.3f s are kept", kept);
            tail = seconds;
        }
        std::fprintf(stderr, "%s: cannot write the sound %s: %s%s\n", name_.c_str(), path.c_str(), wav.error().c_str(),
                     tail.c_str());
        return "cannot write the sound: " + wav.error();
    }
    if (wav.cut()) {
        std::fprintf(stderr, "%s: the recording %s is cut short: %s; its first %.1f s are kept\n", name_.c_str(),
                     path.c_str(), wav.error().c_str(), kept);
        std::snprintf(seconds, sizeof seconds, "%.1f", kept);
        return "the recording is cut short: " + wav.error() + "; its first " + seconds + " s are kept";
    }
    std::fprintf(stderr, "%s: cannot save the recording to %s: %s\n", name_.c_str(), path.c_str(), wav.error().c_str());
    return "cannot save the recording: " + wav.error();
}

std::string Recorder::toggle(Captures& captures) {
    if (capture_.is_open()) {
        std::string path = capture_.wav.path();
        std::string said = stop_capture();
        return said.empty() ? "recording saved to " + captures.shown(path) : said;
    }
    std::string note;
    OutputFile file = captures.new_file("wav", "recording", note);
    if (!file.good()) return note;
    write_sounded();
    if (!capture_.wav.open(std::move(file), SpeakerRender::rate)) {
        capture_.wav.close();
        return report_failure(capture_.wav, "recording");
    }
    capture_.header_fixed = now_();
    std::fprintf(stderr, "%s: recording the speaker to %s\n", name_.c_str(), trace_quoted(capture_.wav.path()).c_str());
    return "recording the speaker to " + captures.shown(capture_.wav.path());
}

// Ends the capture recording at now; empty when it was saved where its
// name leads, else what became of it.
std::string Recorder::stop_capture() {
    if (!capture_.is_open()) return {};
    write_sounded();
    if (!capture_.is_open()) return "cannot save the recording";  // the last write failed, and said so
    std::string path = capture_.wav.path(), quoted = trace_quoted(path);
    // Saved only where its name still leads to it.
    std::string now_at;
    OutputFile::Whereabouts where = capture_.wav.whereabouts(now_at);
    if (!capture_.wav.close()) return report_failure(capture_.wav, "recording");
    if (where == OutputFile::Whereabouts::at_path) {
        std::fprintf(stderr, "%s: recording saved to %s\n", name_.c_str(), quoted.c_str());
        return {};
    }
    if (where == OutputFile::Whereabouts::removed) {
        std::fprintf(stderr, "%s: the recording %s was deleted while it was written; it is lost\n", name_.c_str(),
                     quoted.c_str());
        return "the recording was deleted while it was written; it is lost";
    }
    if (!now_at.empty()) {
        std::fprintf(stderr, "%s: recording saved to %s, moved there from %s while it was written\n", name_.c_str(),
                     trace_quoted(now_at).c_str(), quoted.c_str());
        return "recording saved to " + now_at + ", moved there while it was written";
    }
    std::fprintf(stderr, "%s: the recording %s was moved while it was written; %s is not it\n", name_.c_str(),
                 quoted.c_str(), quoted.c_str());
    return "the recording was moved while it was written";
}

void Recorder::close() {
    if (closed_) return;
    stop_capture();
    closed_ = true;
    if (!session_.is_open()) return;
    render_.finish(now_());
    if (check(session_, "sound") && !session_.wav.close()) {
        session_failed_ = true;
        report_failure(session_.wav, "sound");
    }
}

}  // namespace svc::desktop
