// End to end: the window's own keys as a user meets them. Captures of one
// fixed 4:3 size whatever the window, the raw picture as the scripted snap,
// both named in the title, a failure naming its folder and cause; the
// speaker recorded with no sound card; Pause stopping the program until a
// key it never sees; the sound turned off, down and up at run time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kit/capture.h"
#include "kit/colour.h"
#include "kit/speaker.h"
#include "wav_read.h"
#include "xsession.h"
#include "file_text.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::type_keys;
using desktop_test::SoundServer;
using desktop_test::XServer;
using testing_support::Picture;

using testing_support::slurp;

std::string title(const XServer& x, unsigned long window) {
    std::string t = x.xdotool("getwindowname " + std::to_string(window));
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

bool wait_for_file(const std::string& path, double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.05) {
        if (fs::exists(path)) return true;
        pause_for(0.05);
    }
    return fs::exists(path);
}

// ------------------------------------------------------------ captures

// A snap's picture back as the frame it shows: each colour a register of
// its own (the PNG's components are the 6-bit ones on the run's scale).
struct SnapFrame {
    std::vector<std::uint8_t> pixels;
    svc::Frame frame;
    bool ok = false;

    explicit SnapFrame(const Picture& p) : pixels(std::size_t(p.width) * std::size_t(p.height)) {
        std::vector<std::array<std::uint8_t, 3>> seen;
        for (std::size_t i = 0; i < p.pixels.size(); ++i) {
            auto at = std::find(seen.begin(), seen.end(), p.pixels[i]);
            if (at == seen.end()) {
                if (seen.size() == 16) return;
                seen.push_back(p.pixels[i]);
                at = seen.end() - 1;
            }
            pixels[i] = std::uint8_t(at - seen.begin());
        }
        for (std::size_t c = 0; c < seen.size(); ++c) {
            std::array<std::uint8_t, 3> v{};
            for (int k = 0; k < 3; ++k) {
                int six = 0;
                while (six < 63 && svc::component8(six) != seen[c][std::size_t(k)]) ++six;
                if (svc::component8(six) != seen[c][std::size_t(k)]) return;
                v[std::size_t(k)] = std::uint8_t(six);
            }
            frame.colours[c] = {v[0], v[1], v[2]};
        }
        frame.width = p.width;
        frame.height = p.height;
        frame.pixels = pixels;
        ok = true;
    }
};

// The pixels where two pictures of one size differ, or -1 for sizes apart.
long differing(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

Picture as_picture(const svc::RgbPicture& p) {
    Picture out;
    out.width = p.width;
    out.height = p.height;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) out.pixels.push_back({p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]});
    return out;
}

// The kit's capture picture of the frame a snap shows: what the web page
// saves of it too.
Picture capture_of_snap(const Picture& snap) {
    SnapFrame f(snap);
    EXPECT_TRUE(f.ok) << "the snap is no 16-colour picture";
    return as_picture(svc::capture_picture(f.frame));
}

// quimbo, paused so that its picture holds still, captured in its window,
// in full screen and raw: the same 1280x960 picture both times, which is
// the kit's capture of the raw one, and each file named in the title.
TEST(DesktopCapture, IsOneFixedSizeInTheWindowAndInFullScreenAndTheKitsPictureOfTheRawOne) {
    NEED_PROGRAM("quimbo");
    XServer x(desktop_test::WindowManager::openbox);
    NEED_SERVER(x);
    Program p("quimbo", x);
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    type_keys(x, w, "Pause");
    pause_for(0.5);
    EXPECT_EQ(title(x, w), "quimbo - paused, a key goes on");
    XServer::Geometry windowed = x.geometry(w);

    x.xdotool("key ctrl+F5");
    ASSERT_TRUE(wait_for_file(p.capture("quimbo_000.png"), 3)) << p.error_output();
    pause_for(0.3);
    EXPECT_EQ(title(x, w), "quimbo - paused, a key goes on - picture saved to \"~/Pictures/sestica/quimbo_000.png\"");
    x.xdotool("key alt+Return");
    pause_for(1.5);
    XServer::Geometry full = x.geometry(w);
    x.xdotool("key ctrl+F5");
    x.xdotool("key ctrl+shift+F5");
    ASSERT_TRUE(wait_for_file(p.capture("quimbo_002.png"), 3)) << p.error_output();
    pause_for(0.3);
    EXPECT_EQ(title(x, w), "quimbo - paused, a key goes on - picture saved to \"~/Pictures/sestica/quimbo_002.png\"");
    x.xdotool("key alt+Return");
    pause_for(0.5);
    // The note's moment over, the title is the name again once the pause ends.
    pause_for(3.0);
    EXPECT_EQ(title(x, w), "quimbo - paused, a key goes on");
    x.xdotool("key space");
    pause_for(0.5);
    EXPECT_EQ(title(x, w), "quimbo");
    ASSERT_TRUE(p.running()) << p.error_output();
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();

    EXPECT_EQ(full.width, 1024) << "not in full screen";
    EXPECT_NE(full.width, windowed.width);
    Picture in_window = testing_support::read_picture(p.capture("quimbo_000.png"));
    Picture in_full = testing_support::read_picture(p.capture("quimbo_001.png"));
    Picture raw = testing_support::read_picture(p.capture("quimbo_002.png"));
    EXPECT_EQ(in_window.width, 1280);
    EXPECT_EQ(in_window.height, 960);
    EXPECT_EQ(differing(in_window, in_full), 0) << "the full screen's capture differs from the window's";
    EXPECT_EQ(raw.width, 640);
    EXPECT_EQ(raw.height, 350);
    EXPECT_EQ(differing(in_window, capture_of_snap(raw)), 0) << "the capture is not the kit's picture of the frame";
    EXPECT_GT(desktop_test::box_of(in_window, desktop_test::yellowish).count, 200) << "no clock in the capture";
    std::string err = p.error_output();
    for (const char* name : {"quimbo_000.png", "quimbo_001.png", "quimbo_002.png"})
        EXPECT_NE(err.find("quimbo: picture saved to \"" + p.capture(name) + "\"\n"), std::string::npos) << err;
}

// mondel's first screen is the same on the desktop and scripted: its raw
// capture is the snap, its capture the kit's picture of the snap.
TEST(DesktopCapture, MondelsRawPictureIsTheScriptedSnapAndItsCaptureTheSnapAtFourToThree) {
    NEED_PROGRAM("mondel");
    auto run = testing_support::run_scripted("mondel", "at 1.0 snap first.png\nat 1.2 stop\n", "capture-mondel-snap");
    ASSERT_EQ(run.status, 0) << run.error_output;
    Picture snap = testing_support::read_picture(run.folder + "/first.png");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.0);
    type_keys(x, w, "ctrl+F5 ctrl+shift+F5");
    ASSERT_TRUE(wait_for_file(p.capture("mondel_001.png"), 3)) << p.error_output();
    pause_for(0.3);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    Picture capture = testing_support::read_picture(p.capture("mondel_000.png"));
    Picture raw = testing_support::read_picture(p.capture("mondel_001.png"));
    EXPECT_EQ(snap.width, 640);
    EXPECT_EQ(snap.height, 480);
    EXPECT_EQ(differing(raw, snap), 0) << "the raw capture is not the snap";
    EXPECT_EQ(differing(capture, capture_of_snap(snap)), 0) << "the capture is not the snap at 4:3";
}

// A capture folder that cannot be made: the folder and the system's reason
// on standard error and in the title; the program runs on.
TEST(DesktopCapture, AFailureNamesTheFolderAndItsCause) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 5 5");
    Program p("tarvel", x, {"SESTICA_CAPTURE_DIR=taken/shots"});
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    std::ofstream(fs::path(p.folder()) / "taken") << "a file where the folder would be\n";
    pause_for(0.5);
    type_keys(x, w, "ctrl+F5");
    pause_for(0.5);
    std::string folder = p.folder() + "/taken/shots";
    EXPECT_EQ(title(x, w), "tarvel - cannot save the picture in \"~/taken/shots\": Not a directory");
    ASSERT_TRUE(p.running()) << p.error_output();
    EXPECT_EQ(p.error_output(), "tarvel: cannot save the picture in \"" + folder + "\": Not a directory\n");
    x.xdotool("key space");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

// A capture folder named with control characters (SESTICA_CAPTURE_DIR) is
// quoted in the title as standard error quotes it: no byte of it reaches
// the title as it is, to be taken by the window manager or a terminal that
// shows titles.
struct QuotedTitleCase {
    const char* name;
    const char* keys;
    const char* said;  // what the title and standard error say before the path
    const char* file;
};

void PrintTo(const QuotedTitleCase& c, std::ostream* out) { *out << c.name; }

class DesktopQuotedTitle : public testing::TestWithParam<QuotedTitleCase> {};

TEST_P(DesktopQuotedTitle, NamesTheCaptureFolderAsStandardErrorDoes) {
    const QuotedTitleCase& c = GetParam();
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {"SESTICA_CAPTURE_DIR=a\n\x1b[31m"});
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, c.keys);
    pause_for(0.5);
    // The folder is in the working folder, which is the home folder too.
    std::string work = fs::weakly_canonical(p.folder()).string();
    std::string home = work == p.folder() ? "~" : work;
    std::string quoted = "a\\x0A\\x1B[31m/" + std::string(c.file) + "\"";
    EXPECT_EQ(title(x, w), "quimbo - " + std::string(c.said) + " \"" + home + "/" + quoted);
    std::string err = p.error_output();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "quimbo: " + std::string(c.said) + " \"" + work + "/" + quoted + "\n");
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DesktopQuotedTitle,
    testing::Values(QuotedTitleCase{"picture", "ctrl+F5", "picture saved to", "quimbo_000.png"},
                    QuotedTitleCase{"recording", "ctrl+F6", "recording the speaker to", "quimbo_000.wav"}),
    [](const testing::TestParamInfo<QuotedTitleCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ the speaker

// The stretches of sound in float samples louder than `floor`, apart where
// `gap` samples or more are not.
std::vector<testing_support::Sounding> loud_stretches(const std::vector<float>& samples, float floor,
                                                      std::size_t gap = 480) {
    std::vector<std::int16_t> s;
    for (float v : samples) s.push_back(std::fabs(v) > floor ? std::int16_t(std::lround(v * 32767)) : 0);
    return testing_support::soundings(s, gap);
}

float peak(const std::vector<float>& samples, testing_support::Sounding s) {
    float p = 0;
    for (std::size_t i = s.begin; i < s.end; ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

const char* const assignment = "q 2 w 3 e r 5 t 6 y 7 u i z x";

// No sound card: Ctrl+F6 records the speaker all the same, each note at
// its pitch and length, as a scripted run renders it.
TEST(DesktopSpeaker, CtrlF6RecordsTheNotesWithNoSoundCard) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, {"SDL_AUDIODRIVER=none"});
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    pause_for(0.3);
    EXPECT_EQ(title(x, w), "mondel - recording the speaker to \"~/Pictures/sestica/mondel_000.wav\"");
    x.xdotool(std::string("key --delay 60 ") + assignment);
    pause_for(3.0);
    EXPECT_EQ(title(x, w), "mondel - recording the speaker");
    x.xdotool("key --delay 300 q e q");
    pause_for(0.5);
    x.xdotool("key ctrl+F6");
    pause_for(0.3);
    EXPECT_EQ(title(x, w), "mondel - recording saved to \"~/Pictures/sestica/mondel_000.wav\"");
    x.xdotool("key Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::string err = p.error_output();
    EXPECT_EQ(err.rfind("mondel: no audio device", 0), 0u) << err;
    EXPECT_NE(err.find("recording saved to \"" + p.capture("mondel_000.wav") + "\""), std::string::npos) << err;

    testing_support::Wav wav = testing_support::read_wav(p.capture("mondel_000.wav"));
    ASSERT_EQ(wav.rate, 48000);
    auto heard = testing_support::soundings(wav.samples);
    ASSERT_EQ(heard.size(), 3u) << "three notes";
    const double hz[] = {523, 659, 523};
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_NEAR(testing_support::crossing_hz(wav.samples, heard[i], wav.rate), hz[i], 1.0);
        // T120 L50: 14 of 16 speaker units sound.
        EXPECT_NEAR(double(heard[i].end - heard[i].begin), 14 * 1.5 * 2048 / 1193180.0 * 48000, 3.0);
    }
}

// The level at the synthesis's output (SDL's disk driver writes what the
// card would take): Ctrl+F8 takes 10 off the volume of 25, Ctrl+F9 puts 10
// on, Ctrl+F7 turns the sound off and on again, each said in the title.
// Between notes the card sleeps and the driver writes nothing: a note after
// a sleep follows one block of silence (240 samples), so the notes stand
// apart by that much in the file.
TEST(DesktopSpeaker, VolumeKeysMoveTheLevelAndMuteSilencesIt) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, assignment);
    pause_for(0.5);
    struct Step {
        const char* keys;
        const char* note;  // in the title
    };
    const Step steps[] = {{"", ""},
                          {"ctrl+F8", "volume 15"},
                          {"ctrl+F9 ctrl+F9", "volume 35"},
                          {"ctrl+F7", "sound off (Ctrl+F7 turns it on)"},
                          {"ctrl+F7", "volume 35"}};
    for (const Step& s : steps) {
        if (*s.keys) {
            x.xdotool(std::string("key --delay 100 ") + s.keys);
            pause_for(0.3);
            EXPECT_EQ(title(x, w), std::string("mondel - ") + s.note);
        }
        x.xdotool("key q");
        pause_for(0.4);
    }
    ASSERT_TRUE(p.running()) << "a volume key reached mondel";
    x.xdotool("key Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::vector<float> audio = p.audio();
    auto heard = loud_stretches(audio, 1e-4f, 120);
    ASSERT_EQ(heard.size(), 4u) << "four notes heard, the one while muted not";
    float at25 = peak(audio, heard[0]);
    EXPECT_NEAR(at25, svc::level_for_volume(25) * svc::SquareTable(523, 48000).peak(), 0.005);
    EXPECT_NEAR(peak(audio, heard[1]) / at25, 15.0 / 25, 0.03);
    EXPECT_NEAR(peak(audio, heard[2]) / at25, 35.0 / 25, 0.05);
    EXPECT_NEAR(peak(audio, heard[3]) / at25, 35.0 / 25, 0.05);
    // The muted note's place is silent: the card played it, at no level,
    // between the two around it.
    double note = 14 * 1.5 * 2048 / 1193180.0 * 48000;
    EXPECT_GT(double(heard[3].begin - heard[2].end), note + 2 * 240);
}

// On a real sound server: Ctrl+F7 makes the monitor silent, and pressed
// again the next note is heard at its level.
TEST(DesktopSpeaker, MuteSilencesTheSoundServersMonitorUntilPressedAgain) {
    NEED_PROGRAM("mondel");
    if (system("command -v pulseaudio >/dev/null && command -v parec >/dev/null") != 0)
        GTEST_SKIP() << "no pulseaudio or parec (pulseaudio, pulseaudio-utils)";
    const char* tmp = std::getenv("TEST_TMPDIR");
    std::string base = (fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                        ("pulse-" + std::to_string(getpid())))
                           .string();
    fs::remove_all(base);
    SoundServer pulse(base);
    ASSERT_TRUE(pulse.running()) << "pulseaudio did not start";
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x,
              {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + pulse.server(), "SESTICA_TRACE=trace.txt"});
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, assignment);
    pause_for(0.5);
    std::string monitor = base + "/monitor.raw";
    pid_t recorder = pulse.record_monitor(monitor);
    pause_for(0.5);
    x.xdotool("key q");
    pause_for(0.5);
    x.xdotool("key ctrl+F7");
    pause_for(0.3);
    EXPECT_EQ(title(x, w), "mondel - sound off (Ctrl+F7 turns it on)");
    x.xdotool("key q");
    pause_for(0.5);
    x.xdotool("key ctrl+F7");
    pause_for(0.3);
    x.xdotool("key q");
    pause_for(0.5);
    kill(recorder, SIGTERM);
    waitpid(recorder, nullptr, 0);
    x.xdotool("key Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::string trace = slurp(fs::path(p.folder()) / "trace.txt");
    std::size_t tones = 0;
    for (std::size_t at = trace.find(" tone 523 14\n"); at != std::string::npos; at = trace.find(" tone 523 14\n", at + 1))
        ++tones;
    EXPECT_EQ(tones, 3u) << "mondel played its C three times:\n" << trace;

    std::string raw = slurp(monitor);
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    ASSERT_GT(samples.size(), 48000u) << "the monitor recorded less than a second";
    // Below a level of 1/500 is no note.
    for (auto& s : samples)
        if (std::abs(int(s)) < 64) s = 0;
    auto heard = testing_support::soundings(samples, 480);
    ASSERT_EQ(heard.size(), 2u) << "the notes before and after the mute, not the one in it";
    auto loudest = [&](testing_support::Sounding s) {
        int m = 0;
        for (std::size_t i = s.begin; i < s.end; ++i) m = std::max(m, std::abs(int(samples[i])));
        return m;
    };
    EXPECT_NEAR(double(loudest(heard[1])) / loudest(heard[0]), 1.0, 0.05) << "the level came back";
    double gap = double(heard[1].begin - heard[0].end) / 48000;
    EXPECT_GT(gap, 1.0) << "the muted note sits between them, unheard";
}

// ------------------------------------------------------------ Pause

// Pause stops the program: no frame changes, its time stands still (its
// trace shows no gap), the title says so; the next key goes on and the
// program never sees it; a key after that is the program's again.
class DesktopPause : public testing::TestWithParam<const char*> {};

TEST_P(DesktopPause, StopsTheProgramUntilAKeyItNeverSees) {
    struct {
        const char* program;
    } c{GetParam()};
    NEED_PROGRAM(c.program);
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 1010 750");
    Program p(c.program, x, {"SESTICA_TRACE=trace.txt", "SDL_AUDIODRIVER=dummy"});
    unsigned long w = x.wait_for_window(c.program);
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.5);
    auto started = std::chrono::steady_clock::now();
    type_keys(x, w, "Pause");
    pause_for(0.3);
    EXPECT_EQ(title(x, w), std::string(c.program) + " - paused, a key goes on");
    Picture a = x.screenshot();
    pause_for(1.5);
    Picture b = x.screenshot();
    EXPECT_EQ(differing(a, b), 0) << "the picture moved while paused";
    x.xdotool("key space");
    double paused_for = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    pause_for(0.6);
    ASSERT_TRUE(p.running()) << "the key that ended the pause reached " << c.program << ": " << p.error_output();
    EXPECT_EQ(title(x, w), c.program);
    Picture after = x.screenshot();
    EXPECT_GT(differing(after, b), 0) << "the picture did not go on";
    x.xdotool("key space");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();

    std::istringstream trace(slurp(fs::path(p.folder()) / "trace.txt"));
    int keys = 0;
    double last = 0, widest = 0;
    for (std::string line; std::getline(trace, line);) {
        double t = std::atof(line.c_str());
        widest = std::max(widest, t - last);
        last = t;
        keys += line.find(" key ") != std::string::npos;
    }
    EXPECT_EQ(keys, 1) << "the program took a key other than the last";
    EXPECT_LT(widest, 0.5) << "the program's time went on while paused";
    EXPECT_GT(paused_for, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopPause, testing::Values("tarvel", "serpak"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
