// The sound card's side of the speaker through SDL's disk driver, which
// takes samples at the card's pace and writes them to a file: a pause holds
// the note still and it goes on where it was, also while the card sleeps
// between tones; the volume is the level. Through SDL's dummy driver: the
// card opens at the first sound and closes after a second of quiet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "desktop/sound.h"
#include "kit/speaker.h"

namespace {

namespace fs = std::filesystem;
using svc::desktop::Sound;

double monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A sound card writing into a file of its own, and the backend's time as
// the desktop keeps it: standing still while paused.
class DesktopSoundCard : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        fs::path folder = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "sound-card";
        fs::create_directories(folder);
        file_ = (folder / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw")).string();
        fs::remove(file_);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        start_ = monotonic();
    }
    void TearDown() override { SDL_Quit(); }

    double now() const { return (paused_ ? paused_at_ : monotonic()) - start_ - paused_for_; }
    void pause(Sound& s, bool on) {
        if (on) {
            paused_at_ = monotonic();
        } else {
            paused_for_ += monotonic() - paused_at_;
        }
        paused_ = on;
        s.pause(on);
    }

    std::vector<float> samples() const {
        std::ifstream in(file_, std::ios::binary);
        std::string raw{std::istreambuf_iterator<char>(in), {}};
        std::vector<float> out(raw.size() / sizeof(float));
        std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
        return out;
    }

    std::string file_;
    double start_ = 0, paused_at_ = 0, paused_for_ = 0;
    bool paused_ = false;
};

// The samples' stretches of sound (runs of samples louder than `floor`,
// gaps shorter than 10 ms inside them).
struct Stretch {
    std::size_t begin, end;
    float peak;
};

std::vector<Stretch> stretches(const std::vector<float>& s, float floor = 1e-4f) {
    std::vector<Stretch> out;
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) <= floor) continue;
        if (out.empty() || i - last > 480) out.push_back({i, i + 1, 0});
        out.back().end = i + 1;
        out.back().peak = std::max(out.back().peak, std::fabs(s[i]));
        last = i;
    }
    return out;
}

TEST_F(DesktopSoundCard, APauseHoldsTheNoteStillAndItGoesOnWhereItWas) {
    Sound sound("test", [this] { return now(); }, 25);
    ASSERT_TRUE(sound.playing()) << "SDL's disk driver did not open";
    // Half a second of 440 Hz from 0.1 s on.
    double start = now() + 0.1;
    sound.sound({start, 440, int(0.5 / svc::sound_unit)});
    sleep_for(0.35);
    pause(sound, true);
    sleep_for(0.4);
    pause(sound, false);
    sleep_for(0.6);
    sound.close();
    auto s = samples();
    auto heard = stretches(s);
    ASSERT_EQ(heard.size(), 2u) << "the note in two parts, the pause between them";
    double first = double(heard[0].end - heard[0].begin) / 48000, second = double(heard[1].end - heard[1].begin) / 48000;
    double gap = double(heard[1].begin - heard[0].end) / 48000;
    EXPECT_NEAR(first + second, 0.5, 0.01) << "the note keeps its length";
    EXPECT_NEAR(gap, 0.4, 0.06) << "silent while paused";
    // Where it was: the wave goes on in its phase, no ramp at the seam.
    EXPECT_GT(std::fabs(s[heard[1].begin + 2]), 0.01f);
    EXPECT_NEAR(heard[0].peak, heard[1].peak, 0.01f);
}

// Runs `steps`; a deadlock ends the test program with a line instead of
// hanging it.
void without_deadlock(const std::function<void()>& steps) {
    std::atomic<bool> done{false};
    std::thread watch([&] {
        for (int i = 0; i < 200 && !done; ++i) sleep_for(0.05);
        if (done) return;
        std::fprintf(stderr, "the sound card deadlocked\n");
        std::abort();
    });
    steps();
    done = true;
    watch.join();
}

TEST_F(DesktopSoundCard, APauseWhileTheCardSleepsKeepsItAsleepAndTheToneAfterTheResumeSounds) {
    Sound sound("test", [this] { return now(); }, 25);
    ASSERT_TRUE(sound.playing()) << "SDL's disk driver did not open";
    double opened = monotonic();
    without_deadlock([&] {
        // Nothing sounds: the card falls asleep, and is paused and resumed
        // twice so.
        sleep_for(0.2);
        for (int i = 0; i < 2; ++i) {
            pause(sound, true);
            sleep_for(0.15);
            pause(sound, false);
        }
        sound.sound({now() + 0.05, 440, int(0.2 / svc::sound_unit)});
        sleep_for(0.35);
        // Asleep again after the tone; paused, and a tone queued at once
        // after the resume.
        pause(sound, true);
        sleep_for(0.1);
        pause(sound, false);
        sound.sound({now() + 0.05, 440, int(0.1 / svc::sound_unit)});
        sleep_for(0.25);
        sound.close();
    });
    double elapsed = monotonic() - opened;
    auto s = samples();
    auto heard = stretches(s);
    ASSERT_EQ(heard.size(), 2u) << "both tones after the resumes";
    EXPECT_NEAR(double(heard[0].end - heard[0].begin) / 48000, 0.2, 0.01);
    EXPECT_NEAR(double(heard[1].end - heard[1].begin) / 48000, 0.1, 0.01);
    // The tones and their lead-ins, the blocks before each sleep and while
    // closing: the card slept through the rest.
    EXPECT_LT(double(s.size()) / 48000, elapsed / 2) << "the card ran while nothing sounded, " << elapsed << " s";
}

TEST_F(DesktopSoundCard, TheVolumeIsTheLevelAndMuteIsSilence) {
    Sound sound("test", [this] { return now(); }, 25);
    ASSERT_TRUE(sound.playing()) << "SDL's disk driver did not open";
    auto note = [&](double from) { sound.sound({now() + from, 440, int(0.1 / svc::sound_unit)}); };
    note(0.05);
    sleep_for(0.25);
    sound.set_volume(60);
    note(0.05);
    sleep_for(0.25);
    sound.set_muted(true);
    note(0.05);
    sleep_for(0.25);
    sound.set_muted(false);
    note(0.05);
    sleep_for(0.25);
    sound.close();
    auto heard = stretches(samples());
    ASSERT_EQ(heard.size(), 3u) << "the muted note unheard";
    // A volume of 25 is a quarter of full level; the wave's edges ripple past it.
    EXPECT_NEAR(heard[0].peak, svc::level_for_volume(25) * svc::SquareTable(440, 48000).peak(), 0.005f);
    EXPECT_NEAR(heard[1].peak / heard[0].peak, 60.0 / 25, 0.05);
    EXPECT_NEAR(heard[2].peak / heard[0].peak, 60.0 / 25, 0.05);
    EXPECT_EQ(sound.volume(), 60);
}

// The card as the looks at the input tend it: retry_device() every 20 ms
// for `seconds`.
void tend_for(Sound& sound, double seconds) {
    for (double until = monotonic() + seconds; monotonic() < until;) {
        sound.retry_device();
        sleep_for(0.02);
    }
}

class DesktopSoundOpening : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { SDL_Quit(); }
    double now() const { return monotonic() - start_; }
    double start_ = monotonic();
};

TEST_F(DesktopSoundOpening, TheCardOpensAtTheFirstSoundAndClosesAfterASecondOfQuiet) {
    Sound sound("test", [this] { return now(); }, 25);
    ASSERT_TRUE(sound.playing()) << "SDL's dummy driver did not start";
    tend_for(sound, 0.3);
    EXPECT_FALSE(sound.open()) << "opened before a sound";
    for (int round = 0; round < 2; ++round) {
        sound.sound({now(), 440, int(0.2 / svc::sound_unit)});
        EXPECT_TRUE(sound.open()) << "round " << round;
        tend_for(sound, 0.9);
        EXPECT_TRUE(sound.open()) << "closed within a second of the tone's start, round " << round;
        tend_for(sound, 0.8);
        EXPECT_FALSE(sound.open()) << "open after a second of quiet, round " << round;
    }
    sound.beep();
    EXPECT_TRUE(sound.open()) << "the beep opens it too";
    EXPECT_TRUE(sound.playing());
}

TEST_F(DesktopSoundOpening, APauseOfMoreThanASecondClosesTheCardAndTheResumeOpensItForTheToneHeld) {
    Sound sound("test", [this] { return now(); }, 25);
    ASSERT_TRUE(sound.playing()) << "SDL's dummy driver did not start";
    without_deadlock([&] {
        sound.sound({now(), 440, int(5.0 / svc::sound_unit)});
        sleep_for(0.1);
        sound.pause(true);
        tend_for(sound, 0.5);
        EXPECT_TRUE(sound.open()) << "closed half a second into the pause";
        tend_for(sound, 0.8);
        EXPECT_FALSE(sound.open()) << "open after more than a second of pause";
        sound.pause(false);
        EXPECT_TRUE(sound.open()) << "the tone held has no card after the resume";
        // Silenced and its ramp played, nothing is held: a pause and resume
        // leave it closed.
        sound.silence();
        sleep_for(0.1);
        sound.pause(true);
        tend_for(sound, 1.3);
        sound.pause(false);
        EXPECT_FALSE(sound.open()) << "opened for nothing held";
    });
}

}  // namespace
