// The speaker synthesiser: wave tables, tone timeline, envelopes.
#include "kit/speaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace svc {

namespace {
constexpr double pi = 3.14159265358979323846;
}

SquareTable::SquareTable(int hz, int rate) : hz_(hz), table_(std::size_t(size) + 1, 0.0f) {
    // Fourier series of a square wave of amplitude 1: 4/pi * sum sin(k x)/k
    // over odd k, stopping below half the output rate so nothing folds back.
    // sin(2 pi k i / size) is one period's sine at (k i) mod size: a table
    // of one period, made once, serves every harmonic of every pitch.
    static const std::vector<double> period = [] {
        std::vector<double> v(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) v[std::size_t(i)] = std::sin(2 * pi * i / size);
        return v;
    }();
    std::vector<double> sum(std::size_t(size), 0.0);
    for (int k = 1; double(k) * hz < rate / 2.0 && k < size / 2; k += 2) {
        double a = 4.0 / (pi * k);
        for (int i = 0, at = 0; i < size; ++i, at = (at + k) % size)
            sum[std::size_t(i)] += a * period[std::size_t(at)];
    }
    for (int i = 0; i < size; ++i) {
        table_[std::size_t(i)] = float(sum[std::size_t(i)]);
        peak_ = std::max(peak_, std::fabs(table_[std::size_t(i)]));
    }
    table_[std::size_t(size)] = table_[0];
}

float SquareTable::at(double phase) const {
    double p = phase * size;
    int i = int(p);
    float f = float(p - i);
    return table_[std::size_t(i)] + f * (table_[std::size_t(i) + 1] - table_[std::size_t(i)]);
}

std::shared_ptr<const SquareTable> WaveCache::wave(int hz) {
    auto& w = waves_[hz];
    if (!w) w = std::make_shared<const SquareTable>(hz, rate_);
    return w;
}

Speaker::Speaker(int rate, float level) : rate_(rate), level_(level), ramp_(std::max(1, rate / 500)) {}

void Speaker::make_room(std::vector<Scheduled>& list, std::int64_t start) const {
    std::erase_if(list, [start](const Scheduled& t) { return t.start >= start; });
    for (auto& t : list) t.end = std::min(t.end, start);
}

void Speaker::play(std::int64_t start, std::int64_t length, std::shared_ptr<const SquareTable> wave) {
    std::int64_t end = start + length;
    start = std::max(start, position_);
    if (end <= start || !wave) return;
    make_room(notes_, start);
    notes_.push_back({start, end, std::move(wave)});
}

void Speaker::beep(std::int64_t start, std::int64_t length, std::shared_ptr<const SquareTable> wave) {
    std::int64_t end = start + length;
    start = std::max(start, position_);
    if (end <= start || !wave) return;
    if (!beeps_.empty() && beeps_.back().start <= start && beeps_.back().end >= start) {
        beeps_.back().end = std::max(beeps_.back().end, end);
        return;
    }
    make_room(beeps_, start);
    beeps_.push_back({start, end, std::move(wave)});
}

void Speaker::silence() {
    for (auto* list : {&notes_, &beeps_}) {
        for (auto& t : *list) t.end = std::min(t.end, std::max(t.start, position_) + ramp_);
        std::erase_if(*list, [this](const Scheduled& t) { return t.start >= position_; });
    }
}

float Speaker::envelope(const Scheduled& t, std::int64_t at) const {
    // Raised-cosine ramps, never longer than a quarter of the tone.
    std::int64_t r = std::max<std::int64_t>(1, std::min<std::int64_t>(ramp_, (t.end - t.start) / 4));
    std::int64_t from_start = at - t.start, to_end = t.end - 1 - at;
    std::int64_t edge = std::min(from_start, to_end);
    if (edge >= r) return 1.0f;
    return float(0.5 - 0.5 * std::cos(pi * (double(edge) + 0.5) / double(r)));
}

float Speaker::voice(const Scheduled& t, std::int64_t at) const {
    // The phase counts from the tone's own start, so every tone begins at a
    // zero crossing of its wave, and a note heard again after a beep is
    // where it would have been.
    double phase = std::fmod(double(at - t.start) * double(t.wave->hz()) / rate_, 1.0);
    return level_ * t.wave->at(phase);
}

void Speaker::render(float* out, int count) {
    std::fill(out, out + count, 0.0f);
    std::int64_t first = position_, last = position_ + count;
    for (const auto& t : notes_)
        for (std::int64_t s = std::max(first, t.start), b = std::min(last, t.end); s < b; ++s)
            out[s - first] = envelope(t, s) * voice(t, s);
    // The beep takes the speaker from the note: where it fades in or out
    // the two share one voice's full level, never more.
    for (const auto& t : beeps_)
        for (std::int64_t s = std::max(first, t.start), b = std::min(last, t.end); s < b; ++s) {
            float e = envelope(t, s);
            out[s - first] = (1.0f - e) * out[s - first] + e * voice(t, s);
        }
    position_ = last;
    for (auto* list : {&notes_, &beeps_})
        std::erase_if(*list, [this](const Scheduled& t) { return t.end <= position_; });
}

void Speaker::skip_to(std::int64_t position) {
    // Every sample is a function of the schedule and its own place alone.
    if (position <= position_) return;
    position_ = position;
    for (auto* list : {&notes_, &beeps_})
        std::erase_if(*list, [this](const Scheduled& t) { return t.end <= position_; });
}

float level_for_volume(int volume) {
    // Full volume leaves room for the ripple of the band-limited edges.
    return 0.8f * float(std::clamp(volume, 0, 100)) / 100.0f;
}

}  // namespace svc
