// End to end under Xvfb: the desktop attacked as a careless or hostile user
// or a failing machine would: a closed standard error, the file size limit,
// a full disk, the capture folder moved or removed while a recording is
// written, /dev/full as the session's recording, too few descriptors, too
// little memory, escapes in the environment, inherited SDL variables, a
// huge window, a clock outside the DOS clock's years, the sound server going
// away. Each case ends with its message and status, and what was written is
// kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "scripted.h"
#include "xsession.h"
#include "file_text.h"
#include "wav_read.h"
#include "kit/backend.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::ErrorOutput;
using desktop_test::Launch;
using desktop_test::pause_for;
using desktop_test::type_keys;
using desktop_test::Program;
using desktop_test::SoundServer;
using desktop_test::XServer;

using testing_support::slurp;

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
}

// A WAV file as Ctrl+F6 writes it, checked whole: the header names every
// sample the file holds, and nothing else is in it.
struct WavCheck {
    bool whole = false;
    std::string fault;
    double seconds = 0;
};

WavCheck check_wav(const fs::path& path) {
    std::string d = slurp(path);
    WavCheck c;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
    };
    if (d.size() < 44 || d.compare(0, 4, "RIFF") || d.compare(36, 4, "data")) {
        c.fault = "no WAV header in " + std::to_string(d.size()) + " bytes";
        return c;
    }
    if (u32(40) != d.size() - 44 || u32(4) != d.size() - 8) {
        c.fault = "the header names " + std::to_string(u32(40)) + " data bytes, the file holds " +
                  std::to_string(d.size() - 44);
        return c;
    }
    c.whole = true;
    c.seconds = double(u32(40)) / 2 / std::max<std::uint32_t>(u32(24), 1);
    return c;
}

// The lines of `text` that hold `part`.
std::size_t lines_with(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

// Waits up to `seconds` for `part` in the program's standard error.
bool said(const Program& p, const std::string& part, double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
        if (p.error_output().find(part) != std::string::npos) return true;
        pause_for(0.1);
    }
    return p.error_output().find(part) != std::string::npos;
}

// The captures and recordings of these tests go to capture/ in the working
// folder, which messages name by its whole path.
constexpr const char* capture_here = "SESTICA_CAPTURE_DIR=capture";

// `text` with WORK for the program's working folder, as it names it.
std::string in_work(const Program& p, std::string text) {
    std::string work = fs::weakly_canonical(p.folder()).string();
    for (std::size_t at; (at = text.find("WORK")) != std::string::npos;) text.replace(at, 4, work);
    return text;
}

// ------------------------------------------------------------ files

// What is done to the capture folder while a recording of a second is
// written, and what the program must then say of it.
struct RecordingCase {
    const char* name;
    std::function<void(const fs::path& work)> meanwhile;
    std::string message;  // a line of standard error, the working folder as WORK
    std::string kept;     // where the recording is then, in the working folder; empty: lost
};

void PrintTo(const RecordingCase& c, std::ostream* out) { *out << c.name; }

class DesktopRecordingPlace : public testing::TestWithParam<RecordingCase> {};

TEST_P(DesktopRecordingPlace, SaysWhereTheRecordingIsOrThatItIsLost) {
    const RecordingCase& c = GetParam();
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {capture_here});
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    ASSERT_TRUE(said(p, "recording the speaker to", 3)) << p.error_output();
    pause_for(0.5);
    fs::path work = fs::weakly_canonical(p.folder());
    // Standard error is read through a name of its own outside the working
    // folder, which a case may take away.
    fs::path errors = work.string() + "-stderr.txt";
    fs::remove(errors);
    fs::create_hard_link(work / "stderr.txt", errors);
    c.meanwhile(work);
    pause_for(0.5);
    x.xdotool("key --delay 60 ctrl+F6");
    std::string message = c.message;
    for (std::size_t at; (at = message.find("WORK")) != std::string::npos;) message.replace(at, 4, work.string());
    for (int i = 0; i < 30 && slurp(errors).find(message) == std::string::npos; ++i) pause_for(0.1);
    std::string err = slurp(errors);
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(lines_with(err, "saved to \"" + (work / "capture/quimbo_000.wav").string() + "\""), 0u)
        << "said saved where it is not: " << err;
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    if (!c.kept.empty()) {
        WavCheck wav = check_wav(work / c.kept);
        EXPECT_TRUE(wav.whole) << wav.fault;
        EXPECT_GT(wav.seconds, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopRecordingPlace,
    testing::Values(
        RecordingCase{"folder_renamed", [](const fs::path& w) { fs::rename(w / "capture", w / "capture2"); },
                      "quimbo: recording saved to \"WORK/capture2/quimbo_000.wav\", moved there from "
                      "\"WORK/capture/quimbo_000.wav\" while it was written",
                      "capture2/quimbo_000.wav"},
        RecordingCase{"folder_renamed_and_made_again",
                      [](const fs::path& w) {
                          fs::rename(w / "capture", w / "capture2");
                          fs::create_directory(w / "capture");
                      },
                      "quimbo: recording saved to \"WORK/capture2/quimbo_000.wav\", moved there from "
                      "\"WORK/capture/quimbo_000.wav\" while it was written",
                      "capture2/quimbo_000.wav"},
        RecordingCase{"folder_removed", [](const fs::path& w) { fs::remove_all(w / "capture"); },
                      "quimbo: the recording \"WORK/capture/quimbo_000.wav\" was deleted while it was written; it is lost",
                      ""},
        RecordingCase{"working_folder_removed", [](const fs::path& w) { fs::remove_all(w); },
                      "quimbo: the recording \"WORK/capture/quimbo_000.wav\" was deleted while it was written; it is lost",
                      ""}),
    [](const testing::TestParamInfo<RecordingCase>& i) { return std::string(i.param.name); });

// With standard error closed no file takes its number: the recording holds
// its samples alone.
TEST(DesktopStreams, AClosedStandardErrorKeepsMessagesOutOfTheRecording) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, {capture_here}, ErrorOutput::closed);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u);
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    pause_for(1.0);
    x.xdotool("key --delay 60 ctrl+F5 ctrl+F6");
    pause_for(0.5);
    EXPECT_TRUE(p.running());
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    WavCheck wav = check_wav(fs::path(p.folder()) / "capture" / "mondel_000.wav");
    EXPECT_TRUE(wav.whole) << wav.fault;
    EXPECT_GT(wav.seconds, 0.5);
}

// Under the file size limit (`ulimit -f`) a recording stops at it, said,
// its header fixed to what was written; the program goes on and the
// session's script ends as it should.
TEST(DesktopLimits, TheFileSizeLimitCutsTheRecordingAndTheProgramGoesOn) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Launch limited;
    limited.file_size_limit = 50 * 1024;
    // SDL's disk driver writes the speaker to /dev/null, past no limit.
    Program p("mondel", x, {"SESTICA_RECORD=session.script", "SDL_DISKAUDIOFILE=/dev/null", capture_here},
              ErrorOutput::file, limited);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    ASSERT_TRUE(said(p, in_work(p, "the recording \"WORK/capture/mondel_000.wav\" is cut short: File too large; its first"),
                     4))
        << p.error_output();
    pause_for(1.0);
    ASSERT_TRUE(p.running()) << "the limit ended the program";
    EXPECT_TRUE(x.close_window(w));
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    WavCheck wav = check_wav(fs::path(p.folder()) / "capture" / "mondel_000.wav");
    EXPECT_TRUE(wav.whole) << wav.fault;
    EXPECT_EQ(fs::file_size(fs::path(p.folder()) / "capture" / "mondel_000.wav"), 50u * 1024);
    std::string script = slurp(fs::path(p.folder()) / "session.script");
    EXPECT_EQ(script.rfind("clock ", 0), 0u) << script;
    EXPECT_NE(script.find(" stop\n"), std::string::npos) << "the session's script has no stop: " << script;
    EXPECT_TRUE(printable(p.error_output()));
}

// A full disk cuts a recording short: what reached it is kept, its header
// fixed. The disk is a 300 KB tmpfs over capture/, mounted in a namespace of
// the program's own (skipped where one cannot be made); the program's view
// of it is read through /proc while it runs.
TEST(DesktopLimits, AFullDiskKeepsTheRecordingSoFar) {
    NEED_PROGRAM("mondel");
    if (std::system("unshare -rm sh -c 'd=$(mktemp -d) || exit 1; mount -t tmpfs -o size=64k tmpfs \"$d\"; "
                    "r=$?; umount \"$d\" 2>/dev/null; rmdir \"$d\"; exit $r' 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs in a namespace of its own here";
    XServer x;
    NEED_SERVER(x);
    Launch full;
    full.wrapper = {"unshare", "-rm", "sh", "-c", "mkdir -p capture && mount -t tmpfs -o size=300k tmpfs capture && exec \"$0\""};
    Program p("mondel", x, {capture_here}, ErrorOutput::file, full);
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    ASSERT_TRUE(said(p,
                     in_work(p, "the recording \"WORK/capture/mondel_000.wav\" is cut short: No space left on device; "
                                "its first"),
                     8))
        << p.error_output();
    ASSERT_TRUE(p.running());
    fs::path seen = "/proc/" + std::to_string(p.pid()) + "/cwd/capture/mondel_000.wav";
    WavCheck wav = check_wav(seen);
    EXPECT_TRUE(wav.whole) << wav.fault;
    EXPECT_GT(wav.seconds, 2.5) << "the recording so far was not kept";
    type_keys(x, w, "ctrl+F6");
    EXPECT_TRUE(said(p, in_work(p, "cannot save the recording to \"WORK/capture/mondel_001.wav\": No space left on device"),
                     3))
        << p.error_output();
    EXPECT_TRUE(fs::exists(seen)) << "a second try took the first recording away";
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
}

// The session's recording into /dev/full: said at once with the program's
// name, the session goes on, and ending it well is no success.
TEST(DesktopLimits, ARecordingThatCannotBeWrittenIsSaidAtOnceAndEndsWithStatusSix) {
    NEED_PROGRAM("lufrin");
    XServer x;
    NEED_SERVER(x);
    Program p("lufrin", x, {"SESTICA_RECORD=/dev/full", "SDL_AUDIODRIVER=dummy"});
    unsigned long w = x.wait_for_window("lufrin");
    ASSERT_NE(w, 0u) << p.error_output();
    EXPECT_TRUE(said(p, "lufrin: the recording \"/dev/full\" is cut short: No space left on device", 2))
        << "not said while the session runs: " << p.error_output();
    type_keys(x, w, "a");
    pause_for(0.3);
    ASSERT_TRUE(p.running());
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 6);
    EXPECT_EQ(lines_with(p.error_output(), "recording"), 1u) << p.error_output();
}

// ------------------------------------------------------------ limits

// With too few descriptors the run says so, not that the display or the
// sound card is away: with 5 no window opens (status 1); with 6 the window
// opens and the sound card, opened at the first note, is what is short,
// and the program runs on.
TEST(DesktopLimits, TooFewDescriptorsAreNamed) {
#ifdef SESTICA_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime opens descriptors of its own to check the program";
#endif
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    {
        Launch few;
        few.open_files_limit = 5;
        Program p("tarvel", x, {}, ErrorOutput::file, few);
        EXPECT_EQ(p.wait_exit(10), 1);
        EXPECT_EQ(p.error_output(),
                  "tarvel: cannot open a window: Too many open files (the limit is 5 open files, 3 of them open)\n");
    }
    {
        Launch few;
        few.open_files_limit = 6;
        Program p("mondel", x, {}, ErrorOutput::file, few);
        unsigned long w = x.wait_for_window("mondel");
        ASSERT_NE(w, 0u) << p.error_output();
        pause_for(0.5);
        EXPECT_EQ(lines_with(p.error_output(), "mondel: "), 0u) << "said before a note: " << p.error_output();
        type_keys(x, w, "a b c d e f g h i j k l m n o a");
        EXPECT_TRUE(said(p, "mondel: no audio device (Too many open files (the limit is 6 open files, ", 5))
            << p.error_output();
        type_keys(x, w, "a");
        pause_for(0.3);
        EXPECT_TRUE(p.running());
        p.signal(SIGTERM);
        EXPECT_EQ(p.wait_exit(5), 143);
        EXPECT_EQ(lines_with(p.error_output(), "mondel: "), 1u) << p.error_output();
    }
}

// Memory that runs out in a capture: the capture says so and the program,
// its recording and the session's script go on. The limit is set on the
// running program (prlimit): its address space then and 150 MiB, room for a
// window of the largest size drawn but not for a capture of it besides.
TEST(DesktopLimits, MemoryThatRunsOutInACaptureIsSaidAndTheRunGoesOn) {
#ifdef SESTICA_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {"SESTICA_RECORD=session.script", capture_here});
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, "ctrl+F6");
    ASSERT_TRUE(said(p, "recording the speaker to", 3)) << p.error_output();
    std::istringstream status(slurp("/proc/" + std::to_string(p.pid()) + "/status"));
    long vm_kib = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) vm_kib = std::atol(line.c_str() + 7);
    ASSERT_GT(vm_kib, 0);
    struct rlimit limit{rlim_t(vm_kib) * 1024 + (150ul << 20), rlim_t(vm_kib) * 1024 + (150ul << 20)};
    ASSERT_EQ(prlimit(p.pid(), RLIMIT_AS, &limit, nullptr), 0);
    x.xdotool("windowsize " + std::to_string(w) + " 8000 8000");
    pause_for(1.5);
    type_keys(x, w, "ctrl+F5");
    ASSERT_TRUE(said(p, "picture", 8)) << p.error_output();
    std::string err = p.error_output();
    EXPECT_TRUE(err.find("quimbo: cannot save the picture: out of memory") != std::string::npos ||
                err.find("quimbo: picture saved to") != std::string::npos)
        << err;
    ASSERT_TRUE(p.running()) << err;
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    EXPECT_NE(p.error_output().find(in_work(p, "recording saved to \"WORK/capture/quimbo_000.wav\"")), std::string::npos)
        << p.error_output();
    EXPECT_NE(slurp(fs::path(p.folder()) / "session.script").find(" key Esc\n"), std::string::npos);
}

// A window made huge from outside (no window manager keeps it to a size)
// is given the largest size drawn back, 7680x4320, before anything is drawn
// into it: it stays small and a capture of it holds the picture.
TEST(DesktopLimits, AHugeWindowIsSizedBackAndDrawn) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {"SDL_AUDIODRIVER=dummy", capture_here});
    unsigned long w = x.wait_for_window("quimbo");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    for (const char* size : {"16000 16000", "32767 32767"}) {
        x.xdotool("windowsize " + std::to_string(w) + " " + size);
        pause_for(1.0);
        XServer::Geometry g = x.geometry(w);
        EXPECT_LE(g.width, 7680) << size;
        EXPECT_LE(g.height, 4320) << size;
        EXPECT_GT(g.width, 1024) << size;
        EXPECT_LT(p.resident_kib(), 300 * 1024) << size;
    }
    type_keys(x, w, "ctrl+F5");
    ASSERT_TRUE(said(p, in_work(p, "picture saved to \"WORK/capture/quimbo_000.png\""), 8)) << p.error_output();
    testing_support::Picture shot = testing_support::read_picture(p.folder() + "/capture/quimbo_000.png");
    EXPECT_LE(shot.width, 7680);
    EXPECT_LE(shot.height, 4320);
    EXPECT_GT(desktop_test::box_of(shot, desktop_test::yellowish).count, 1000) << "nothing drawn";
    EXPECT_LT(p.resident_kib(), 400 * 1024);
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0);
}

// A window whose pixels find no memory (the address space limited, then the
// window made 7680x4320 from outside: its 127 MiB do not fit) is made
// smaller until they do, says so once, and shows its picture whole there:
// serpak's colour fills the picture's place beyond the corner the window
// had before, where nothing would be drawn.
TEST(DesktopLimits, AWindowWhosePixelsFindNoMemoryIsDrawnSmallerAndSaysSo) {
#ifdef SESTICA_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    NEED_PROGRAM("serpak");
    XServer x;
    NEED_SERVER(x);
    Program p("serpak", x, {"SDL_AUDIODRIVER=dummy"});
    unsigned long w = x.wait_for_window("serpak");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    XServer::Geometry before = x.geometry(w);
    std::istringstream status(slurp("/proc/" + std::to_string(p.pid()) + "/status"));
    long vm_kib = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) vm_kib = std::atol(line.c_str() + 7);
    ASSERT_GT(vm_kib, 0);
    // Room for 3840x2160 pixels (32 MiB), not for 7680x4320.
    struct rlimit limit{rlim_t(vm_kib) * 1024 + (64ul << 20), rlim_t(vm_kib) * 1024 + (64ul << 20)};
    ASSERT_EQ(prlimit(p.pid(), RLIMIT_AS, &limit, nullptr), 0);
    x.xdotool("windowsize " + std::to_string(w) + " 7680 4320");
    pause_for(2.0);
    ASSERT_TRUE(p.running()) << p.error_output();
    XServer::Geometry g = x.geometry(w);
    EXPECT_LT(g.width, 7680);
    EXPECT_GT(g.width, 1024);
    EXPECT_EQ(lines_with(p.error_output(), "no memory for the window's pixels at 7680x4320; it is drawn at " +
                                               std::to_string(g.width) + "x" + std::to_string(g.height)),
              1u)
        << p.error_output();
    // The picture's place on the screen, 4:3 in the middle of the window,
    // and of it what the screen shows beyond the window's old corner.
    int picture_w = g.height * 4 / 3, picture_x = g.x + (g.width - picture_w) / 2;
    testing_support::Picture shot = x.screenshot();
    long coloured = 0, looked = 0;
    for (int y = before.y + before.height; y < shot.height; ++y)
        for (int xx = std::max(picture_x, 0); xx < std::min(picture_x + picture_w, shot.width); ++xx) {
            auto c = shot.at(xx, y);
            ++looked;
            // serpak's colours go round the wheel: never black, never white.
            coloured += c != desktop_test::Rgb8{0, 0, 0} && c != desktop_test::Rgb8{255, 255, 255};
        }
    ASSERT_GT(looked, 1000) << "the picture is off the screen";
    EXPECT_GT(coloured, looked * 9 / 10) << coloured << " of " << looked << " pixels drawn";
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143) << p.error_output();
}

// ------------------------------------------------------------ the environment

// SDL's words carry what the environment gave it (SDL_AUDIODRIVER): quoted.
TEST(DesktopEnvironment, EscapesInTheSoundDriverAreQuoted) {
    NEED_PROGRAM("quimbo");
    XServer x;
    NEED_SERVER(x);
    Program p("quimbo", x, {"SDL_AUDIODRIVER=\x1b]0;pwned\a\x1b[31mx"});
    ASSERT_NE(x.wait_for_window("quimbo"), 0u) << p.error_output();
    pause_for(0.3);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    std::string err = p.error_output();
    EXPECT_EQ(err.rfind("quimbo: no audio device (\"", 0), 0u) << err;
    EXPECT_NE(err.find("\\x1B]0;pwned\\x07\\x1B[31mx"), std::string::npos) << err;
    EXPECT_TRUE(printable(err)) << err;
}

// Variables inherited from the environment that would load an emulated
// OpenGL driver into the program are overridden by its own settings.
struct HintCase {
    const char* name;
    std::vector<std::string> environment;
};

void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class DesktopInheritedHints : public testing::TestWithParam<HintCase> {};

TEST_P(DesktopInheritedHints, LoadNoEmulatedDriver) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    std::vector<std::string> env = GetParam().environment;
    env.push_back("SDL_AUDIODRIVER=dummy");
    Program p("tarvel", x, env);
    ASSERT_NE(x.wait_for_window("tarvel"), 0u) << p.error_output();
    pause_for(1.5);
    ASSERT_TRUE(p.running()) << p.error_output();
    std::ifstream maps("/proc/" + std::to_string(p.pid()) + "/maps");
    ASSERT_TRUE(maps.good());
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        EXPECT_FALSE(perms.size() >= 3 && perms[1] == 'w' && perms[2] == 'x') << "writable and executable: " << line;
        for (const char* driver : {"swrast", "llvmpipe", "libgallium", "_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa"})
            EXPECT_EQ(line.find(driver), std::string::npos) << "an OpenGL driver is mapped: " << line;
    }
    EXPECT_LT(p.resident_kib(), 40 * 1024);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopInheritedHints,
    testing::Values(HintCase{"framebuffer_acceleration", {"SDL_FRAMEBUFFER_ACCELERATION=1"}},
                    HintCase{"opengles2_through_egl",
                             {"SDL_FRAMEBUFFER_ACCELERATION=opengles2", "SDL_VIDEO_X11_FORCE_EGL=1"}}),
    [](const testing::TestParamInfo<HintCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ the clock

#ifndef SESTICA_FAKETIME_LIBRARY
#define SESTICA_FAKETIME_LIBRARY ""
#endif

// A system clock outside the DOS clock's years is recorded as the DOS clock
// shows it, and the recording replays.
struct FarClock {
    const char* name;
    const char* faked;       // FAKETIME
    const char* clock_line;  // the recording's first line, to the minute
};

void PrintTo(const FarClock& c, std::ostream* out) { *out << c.name; }

class DesktopFarClock : public testing::TestWithParam<FarClock> {};

TEST_P(DesktopFarClock, RecordsADateTheReaderTakes) {
    NEED_PROGRAM("lufrin");
    const std::string library = SESTICA_FAKETIME_LIBRARY;
    if (library.empty() || access(library.c_str(), R_OK) != 0)
        GTEST_SKIP() << "libfaketime is not installed (Debian's faketime)";
    XServer x;
    NEED_SERVER(x);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    Program p("lufrin", x,
              {"LD_PRELOAD=" + library, std::string("FAKETIME=@") + GetParam().faked, "DONT_FAKE_MONOTONIC=1",
               "TZ=UTC", "SESTICA_RECORD=session.script", "SDL_AUDIODRIVER=dummy",
               "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"});
    unsigned long w = x.wait_for_window("lufrin");
    ASSERT_NE(w, 0u) << p.error_output();
    type_keys(x, w, "a");
    pause_for(0.3);
    type_keys(x, w, "Escape");
    EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    std::string script = slurp(fs::path(p.folder()) / "session.script");
    EXPECT_EQ(script.substr(0, 22), GetParam().clock_line) << script;
    testing_support::RunResult replay =
        testing_support::run_scripted("lufrin", script, std::string("far-clock-") + GetParam().name);
    EXPECT_EQ(replay.status, 0) << replay.error_output;
    EXPECT_EQ(replay.error_output, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopFarClock,
                         testing::Values(FarClock{"unix_epoch", "1970-01-01 10:00:30", "clock 1980-01-01 10:00"},
                                         FarClock{"the_eve_of_1980", "1979-12-31 12:00:30", "clock 1980-01-01 12:00"},
                                         FarClock{"the_year_2150", "2150-06-01 12:00:30", "clock 2099-12-31 12:00"}),
                         [](const testing::TestParamInfo<FarClock>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ the sound server

bool pulseaudio_installed() {
    return std::system("command -v pulseaudio > /dev/null && command -v pactl > /dev/null") == 0;
}

std::string sound_server_folder(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    return (fs::path(tmp ? tmp : "/tmp") / ("pulse-" + name + "-" + std::to_string(getpid()))).string();
}

// The keys mondel asks for at its start: a to o, a its C.
constexpr const char* mondel_keys = "a b c d e f g h i j k l m n o";

// The sound server killed mid-run: said once; the sound comes back with it.
TEST(DesktopSoundServer, GoneIsSaidOnceAndTheSoundComesBackWithIt) {
    NEED_PROGRAM("mondel");
    if (!pulseaudio_installed()) GTEST_SKIP() << "PulseAudio is not installed";
    XServer x;
    NEED_SERVER(x);
    SoundServer server(sound_server_folder("gone"));
    Program p("mondel", x, server.client_environment());
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    type_keys(x, w, mondel_keys);
    type_keys(x, w, "a");
    pause_for(0.2);
    ASSERT_EQ(server.streams(), 1) << "no stream at the first note: " << p.error_output();
    server.stop();
    // The next note finds the server gone, whether the stream was still
    // open or had closed in the quiet.
    type_keys(x, w, "a");
    EXPECT_TRUE(said(p, "mondel: the sound device went away; going on without sound until it is back", 5))
        << p.error_output();
    pause_for(1.0);
    type_keys(x, w, "a");
    pause_for(2.0);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(said(p, "mondel: the sound device is back", 10)) << p.error_output();
    type_keys(x, w, "a");
    pause_for(0.2);
    EXPECT_EQ(server.streams(), 1) << "no stream at a note after the server came back";
    EXPECT_EQ(lines_with(p.error_output(), "went away"), 1u) << p.error_output();
    EXPECT_TRUE(p.running());
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
}

// A recording of 16-bit samples, as parec writes it.
std::vector<std::int16_t> raw_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string raw{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    return out;
}

// How many playback streams the sound server has at each of `looks`, a
// quarter of a second apart.
std::vector<int> streams_over(const SoundServer& server, int looks) {
    std::vector<int> seen;
    for (int i = 0; i < looks; ++i) {
        pause_for(0.25);
        seen.push_back(server.streams());
    }
    return seen;
}

// A program that never sounds opens no stream at all: the sound server has
// no client to serve for it from the start on.
class DesktopSilentProgram : public testing::TestWithParam<const char*> {};

TEST_P(DesktopSilentProgram, OpensNoStream) {
    const char* name = GetParam();
    NEED_PROGRAM(name);
    if (!pulseaudio_installed()) GTEST_SKIP() << "PulseAudio is not installed";
    XServer x;
    NEED_SERVER(x);
    SoundServer server(sound_server_folder(name));
    Program p(name, x, server.client_environment());
    ASSERT_NE(x.wait_for_window(name), 0u) << p.error_output();
    std::vector<int> seen = streams_over(server, 8);
    EXPECT_EQ(seen, std::vector<int>(8, 0)) << p.error_output();
    EXPECT_TRUE(p.running());
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    EXPECT_EQ(p.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopSilentProgram, testing::Values("tarvel", "serpak", "gindle"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// A note opens the stream; a second of quiet after it the stream is closed,
// and the next note opens it again, heard whole: every note at its length
// on the sink's monitor (recorded, as a sound card's sink is, so that it
// runs). Notes closer together keep the one stream open. Each note's every
// sample and its time from the key are what tools/latency checks.
TEST(DesktopSoundServer, TheStreamIsOpenFromANoteUntilASecondOfQuiet) {
    NEED_PROGRAM("mondel");
    if (!pulseaudio_installed() || std::system("command -v parec > /dev/null") != 0)
        GTEST_SKIP() << "PulseAudio or parec is not installed";
    XServer x;
    NEED_SERVER(x);
    std::string folder = sound_server_folder("quiet");
    SoundServer server(folder);
    std::string monitor = folder + "/monitor.raw";
    pid_t recorder = server.record_monitor(monitor);
    Program p("mondel", x, server.client_environment());
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    EXPECT_EQ(server.streams(), 0) << "a stream before the first sound";
    type_keys(x, w, mondel_keys);
    pause_for(1.5);
    EXPECT_EQ(server.streams(), 0) << "a stream after the quiet that follows the keys' assignment";
    std::size_t heard_before = testing_support::soundings(raw_samples(monitor)).size();
    for (int round = 0; round < 2; ++round) {
        type_keys(x, w, "a");
        std::vector<int> seen = streams_over(server, 10);
        // Open just after the note, closed well after the second.
        EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 2), std::vector<int>(2, 1)) << "round " << round;
        EXPECT_EQ(std::vector<int>(seen.end() - 3, seen.end()), std::vector<int>(3, 0)) << "round " << round;
    }
    for (int i = 0; i < 4; ++i) {
        type_keys(x, w, "a");
        pause_for(0.5);
        EXPECT_EQ(server.streams(), 1) << "note " << i;
    }
    pause_for(0.3);
    kill(recorder, SIGTERM);
    waitpid(recorder, nullptr, 0);
    EXPECT_TRUE(p.running());
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(5), 143);
    EXPECT_EQ(p.error_output(), "");
    std::vector<std::int16_t> samples = raw_samples(monitor);
    auto heard = testing_support::soundings(samples);
    ASSERT_EQ(heard.size(), heard_before + 6) << "six notes after the assignment";
    // T120 L50: the note sounds 14 of its 16 units; a gap would split it.
    const double note = 14 * svc::sound_unit * 48000;
    for (std::size_t i = heard_before; i < heard.size(); ++i) {
        EXPECT_NEAR(double(heard[i].end - heard[i].begin), note, 48) << "note " << i - heard_before;
        EXPECT_NEAR(testing_support::crossing_hz(samples, heard[i], 48000), 523, 4) << "note " << i - heard_before;
    }
}

}  // namespace
