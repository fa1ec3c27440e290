// Every wrapper of a backend (the forwarding base, the session recorder,
// the replay on a live clock, the fuzz checker) passes every call of the
// contract on to the backend inside, but for the calls it answers itself.
//
// The spy below must answer every call of the contract, for each is pure:
// a call added to the contract does not compile here until the spy names
// it in `Call`, and the table of calls then fails its size check until the
// call is made on every wrapper.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "checked_backend.h"
#include "kit/forwarding_backend.h"
#include "scripted/script_reader.h"
#include "scripted/script_replay.h"
#include "scripted/script_writer.h"

const char* const fuzz_support::target_name = "forwarding_test";

namespace {

using svc::Backend;

enum class Call {
    now,
    wait_until,
    wait_for_frame,
    next_input,
    show,
    sound,
    silence,
    beep,
    has_mouse,
    video_memory_kib,
    clock_origin,
    read_clock,
    clock_moves_at,
    trace,
    tracing,
    finish,
    count
};

const char* name_of(Call c) {
    static const char* const names[] = {"now",        "wait_until",       "wait_for_frame", "next_input",
                                        "show",       "sound",            "silence",        "beep",
                                        "has_mouse",  "video_memory_kib", "clock_origin",   "read_clock",
                                        "clock_moves_at", "trace",        "tracing",        "finish"};
    static_assert(std::size(names) == std::size_t(Call::count));
    return names[std::size_t(c)];
}

// Answers every call and notes which reached it. Its answers are those a
// well-behaved backend gives, so the fuzz checker's checks hold.
class Spy final : public Backend {
public:
    mutable std::set<Call> seen;

    double now() override { return note(Call::now, time_); }
    void wait_until(double t) override {
        note(Call::wait_until);
        time_ = std::max(time_, t);
    }
    void wait_for_frame(double t) override {
        note(Call::wait_for_frame);
        time_ = std::max(time_, t);
    }
    bool next_input(svc::InputEvent&) override { return note(Call::next_input, false); }
    void show(const svc::Frame&) override { note(Call::show); }
    void sound(const svc::Tone&) override { note(Call::sound); }
    void silence() override { note(Call::silence); }
    void beep() override { note(Call::beep); }
    bool has_mouse() override { return note(Call::has_mouse, true); }
    int video_memory_kib() override { return note(Call::video_memory_kib, 256); }
    svc::DosTime clock_origin() override { return note(Call::clock_origin, svc::DosTime{}); }
    svc::DosTime read_clock() override { return note(Call::read_clock, svc::DosTime{}); }
    double clock_moves_at() override { return note(Call::clock_moves_at, time_ + 1); }
    void trace(const std::string&) override { note(Call::trace); }
    bool tracing() const override {
        seen.insert(Call::tracing);
        return true;
    }
    void finish(int) override { note(Call::finish); }

private:
    void note(Call c) { seen.insert(c); }
    template <class T>
    T note(Call c, T value) {
        seen.insert(c);
        return value;
    }
    double time_ = 0;
};

// Each call of the contract, made on a backend as the services make it.
struct Made {
    Call call;
    std::function<void(Backend&)> make;
};

const std::array<Made, std::size_t(Call::count)>& every_call() {
    static std::array<std::uint8_t, 640 * 480> pixels{};
    static const std::array<Made, std::size_t(Call::count)> calls = {{
        {Call::now, [](Backend& b) { (void)b.now(); }},
        {Call::wait_until, [](Backend& b) { b.wait_until(0.5); }},
        {Call::wait_for_frame, [](Backend& b) { b.wait_for_frame(0.55); }},
        {Call::next_input,
         [](Backend& b) {
             svc::InputEvent e;
             (void)b.next_input(e);
         }},
        {Call::show,
         [](Backend& b) {
             svc::Frame f;
             f.width = 640;
             f.height = 480;
             f.pixels = pixels;
             f.changed = {0, 0, 640, 480};
             b.show(f);
         }},
        {Call::sound, [](Backend& b) { b.sound({b.now() + 1, 440, 10}); }},
        {Call::silence, [](Backend& b) { b.silence(); }},
        {Call::beep, [](Backend& b) { b.beep(); }},
        {Call::has_mouse, [](Backend& b) { (void)b.has_mouse(); }},
        {Call::video_memory_kib, [](Backend& b) { (void)b.video_memory_kib(); }},
        {Call::clock_origin, [](Backend& b) { (void)b.clock_origin(); }},
        {Call::read_clock, [](Backend& b) { (void)b.read_clock(); }},
        {Call::clock_moves_at, [](Backend& b) { (void)b.clock_moves_at(); }},
        {Call::trace, [](Backend& b) { b.trace("mode 12 0 0"); }},
        {Call::tracing, [](Backend& b) { (void)b.tracing(); }},
        {Call::finish, [](Backend& b) { b.finish(0); }},
    }};
    return calls;
}

// A wrapper around a spy, and the calls it answers itself.
struct Wrapper {
    const char* name;
    std::function<std::unique_ptr<Backend>(std::unique_ptr<Backend>)> wrap;
    std::set<Call> answered_itself;
};

void PrintTo(const Wrapper& w, std::ostream* out) { *out << w.name; }

// Writes nowhere, always well.
class NoSink final : public svc::ScriptSink {
public:
    bool write(std::string_view) override { return true; }
};

svc::Script one_late_key() {
    // An event far after the calls keeps the replay from ending on its time limit.
    return svc::parse_script("at 100 key a\n");
}

const Wrapper wrappers[] = {
    {"forwarding_base", [](std::unique_ptr<Backend> b) { return std::make_unique<svc::ForwardingBackend>(std::move(b)); },
     {}},
    {"recorder",
     [](std::unique_ptr<Backend> b) {
         return svc::make_recording_backend(std::move(b), std::make_unique<NoSink>(), "the test", "test");
     },
     {}},
    // The replay's machine is the script's; its input and its clock's
    // ticks are the script's on the live backend's time.
    {"replay", [](std::unique_ptr<Backend> b) { return svc::make_replaying_backend(std::move(b), one_late_key()); },
     {Call::has_mouse, Call::video_memory_kib, Call::clock_origin, Call::read_clock, Call::clock_moves_at}},
    {"fuzz_checker",
     [](std::unique_ptr<Backend> b) { return std::make_unique<fuzz_support::CheckedBackend>(std::move(b)); },
     {}},
};

class Forwarding : public testing::TestWithParam<Wrapper> {};

TEST_P(Forwarding, EveryCallReachesTheBackendInsideButThoseItAnswers) {
    const Wrapper& w = GetParam();
    for (const Made& m : every_call()) {
        auto spy = std::make_unique<Spy>();
        Spy& inside = *spy;
        auto wrapped = w.wrap(std::move(spy));
        inside.seen.clear();
        m.make(*wrapped);
        bool reached = inside.seen.count(m.call) > 0;
        if (w.answered_itself.count(m.call))
            EXPECT_FALSE(reached) << w.name << " answers " << name_of(m.call) << " itself, yet passed it on";
        else
            EXPECT_TRUE(reached) << w.name << " does not pass " << name_of(m.call) << " on";
    }
}

INSTANTIATE_TEST_SUITE_P(Wrappers, Forwarding, testing::ValuesIn(wrappers),
                         [](const testing::TestParamInfo<Wrapper>& info) { return std::string(info.param.name); });

// The table makes each call once, in the contract's order: a call named
// twice would leave another unmade.
TEST(Forwarding, TheTableMakesEveryCallOfTheContract) {
    for (std::size_t i = 0; i < every_call().size(); ++i) EXPECT_EQ(every_call()[i].call, Call(i)) << i;
}

}  // namespace
