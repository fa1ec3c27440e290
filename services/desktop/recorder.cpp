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
    if (!session_.wav.open(open_trace(path), SpeakerRender::rate)) {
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

void Recorder::keep() {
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
    std::string path = f.wav.path(), why = f.wav.error();
    f.wav.close();
    if (std::string(what) == "sound")
        std::fprintf(stderr, "%s: cannot write the sound %s: %s\n", name_.c_str(), trace_quoted(path).c_str(),
                     why.c_str());
    else
        std::fprintf(stderr, "%s: cannot save the recording to %s: %s\n", name_.c_str(), trace_quoted(path).c_str(),
                     why.c_str());
    return false;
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
    keep();
    if (!capture_.wav.open(std::move(file), SpeakerRender::rate)) {
        std::string why = capture_.wav.error();
        std::fprintf(stderr, "%s: cannot save the recording to %s: %s\n", name_.c_str(),
                     trace_quoted(capture_.wav.path()).c_str(), why.c_str());
        capture_.wav.close();
        return "cannot save the recording: " + why;
    }
    capture_.header_fixed = now_();
    std::fprintf(stderr, "%s: recording the speaker to %s\n", name_.c_str(), trace_quoted(capture_.wav.path()).c_str());
    return "recording the speaker to " + captures.shown(capture_.wav.path());
}

// Ends the capture recording at now; empty when it was saved, else why not.
std::string Recorder::stop_capture() {
    if (!capture_.is_open()) return {};
    keep();
    if (!capture_.is_open()) return "cannot save the recording";  // the last write failed, and said so
    std::string path = capture_.wav.path();
    if (capture_.wav.close()) {
        std::fprintf(stderr, "%s: recording saved to %s\n", name_.c_str(), trace_quoted(path).c_str());
        return {};
    }
    std::fprintf(stderr, "%s: cannot save the recording to %s: %s\n", name_.c_str(), trace_quoted(path).c_str(),
                 capture_.wav.error().c_str());
    return "cannot save the recording: " + capture_.wav.error();
}

void Recorder::close() {
    if (closed_) return;
    stop_capture();
    closed_ = true;
    if (!session_.is_open()) return;
    render_.finish(now_());
    std::string path = session_.wav.path();
    if (check(session_, "sound") && !session_.wav.close())
        std::fprintf(stderr, "%s: cannot write the sound %s: %s\n", name_.c_str(), trace_quoted(path).c_str(),
                     session_.wav.error().c_str());
}

}  // namespace svc::desktop
