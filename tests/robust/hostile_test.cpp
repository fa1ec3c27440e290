// Scripted runs of tarvel and mondel attacked as a careless or hostile user
// would: planted links, unwritable and full files, terminal escapes, a huge
// type line, odd files as the script, the file size limit, a closed standard
// error, outputs naming one file, stop signals, dates the DOS clock lacks,
// too little memory; the same for the run's video (SESTICA_VIDEO). Each case ends with its message and status, nothing
// outside the working folder changes, and what the run wrote is kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <string>

#include "scripted.h"
#include "wav_read.h"
#include "file_text.h"
#ifdef SESTICA_TEST_VIDEO
#include "video_read.h"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::RunSetup;

using testing_support::slurp;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Every entry under `root` but the skipped names: its type, its link target
// or its content's hash and size, and its permissions.
std::map<std::string, std::string> snapshot(const fs::path& root, const std::vector<std::string>& skip = {}) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), root).string();
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) {
            if (fs::is_directory(it->symlink_status())) it.disable_recursion_pending();
            continue;
        }
        fs::file_status st = it->symlink_status();
        std::string what = std::to_string(int(st.type())) + " " + std::to_string(int(st.permissions()));
        if (fs::is_symlink(st)) what += " -> " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(st)) {
            std::string content = slurp(it->path());
            what += " " + std::to_string(content.size()) + " " + std::to_string(std::hash<std::string>{}(content));
        }
        out[name] = what;
    }
    return out;
}

// A case's folders: the working folder, and beside it what links point to.
struct Place {
    fs::path base, work, outside;
};

Place make_place(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    Place p;
    p.base = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("sestica-hostile-" + name);
    fs::remove_all(p.base);
    p.work = p.base / "work";
    p.outside = p.base / "outside";
    fs::create_directories(p.work);
    fs::create_directories(p.outside / "dir");
    put(p.outside / "file", "the user's own file\n");
    put(p.outside / "dir" / "inside.txt", "kept\n");
    return p;
}

bool printable(const std::string& text) {
    for (unsigned char c : text)
        if (c != '\n' && (c < 0x20 || c >= 0x7F)) return false;
    return true;
}

struct HostileCase {
    const char* name;
    std::string script;                          // written to run.script
    std::function<void(const Place&)> plant = {};  // what is put in place first
    std::string script_path = "run.script";
    std::string trace_path = "trace.txt";
    int status = 0;
    std::string message = {};                    // all of standard error
    std::string message_pattern = {};            // or, when given, a pattern all of it matches
    std::vector<std::string> environment = {};   // besides the script and the trace (SESTICA_WAV=w.wav)
    long file_size_limit = -1;                   // bytes, as `ulimit -f` sets it
    std::vector<int> closed = {};                // standard streams closed at the start (1>&- 2>&-)
    int signal = 0;                              // sent a second into the run
    std::vector<std::string> outputs = {};       // files of the working folder the run writes besides the trace
    std::function<void(const Place&)> kept = {}; // what the run must have kept
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithItsMessageAndStatusAndNothingOutsideChanges) {
    const HostileCase& c = GetParam();
    Place p = make_place(c.name);
    put(p.work / "run.script", c.script);
    if (c.plant) c.plant(p);
    std::vector<std::string> written = {"stderr.txt", "trace.txt"};
    written.insert(written.end(), c.outputs.begin(), c.outputs.end());
    auto outside_before = snapshot(p.base, {"work"});
    auto work_before = snapshot(p.work, written);

    RunSetup setup;
    setup.script_path = c.script_path;
    setup.trace_path = c.trace_path;
    setup.time_limit = 30;
    setup.environment = c.environment;
    setup.file_size_limit = c.file_size_limit;
    setup.closed_streams = c.closed;
    setup.signal = c.signal;
    RunResult r = run_in_folder("tarvel", p.work.string(), setup);

    EXPECT_EQ(r.status, c.status) << r.error_output;
    if (c.message_pattern.empty()) {
        EXPECT_EQ(r.error_output, c.message);
    } else {
        EXPECT_TRUE(std::regex_match(r.error_output, std::regex(c.message_pattern))) << r.error_output;
    }
    EXPECT_TRUE(printable(r.error_output)) << r.error_output;
    EXPECT_EQ(snapshot(p.base, {"work"}), outside_before);
    EXPECT_EQ(snapshot(p.work, written), work_before);
    for (const auto& entry : fs::directory_iterator(p.work))
        EXPECT_EQ(entry.path().filename().string().rfind(".sestica-", 0), std::string::npos)
            << "left behind: " << entry.path();
    if (c.kept) c.kept(p);
}

void link_to(const Place& p, const std::string& target, const std::string& name) {
    fs::create_symlink(target, p.work / name);
}

const std::string snap_then_end = "at 1 snap shot.png\nat 2 key Esc\n";
const std::string end_at_once = "at 0.5 key Esc\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    testing::Values(
        HostileCase{"snap_onto_a_link_to_a_file", snap_then_end,
                    [](const Place& p) { link_to(p, "../outside/file", "shot.png"); }, "run.script", "trace.txt", 4,
                    "scripted run: cannot write the picture \"shot.png\": \"shot.png\" is a symbolic link (script "
                    "line 1)\n"},
        HostileCase{"snap_onto_a_dangling_link", snap_then_end,
                    [](const Place& p) { link_to(p, "../outside/new.png", "shot.png"); }, "run.script", "trace.txt",
                    4,
                    "scripted run: cannot write the picture \"shot.png\": \"shot.png\" is a symbolic link (script "
                    "line 1)\n"},
        HostileCase{"snap_through_a_link_to_a_folder", "at 1 snap out/planted.png\nat 2 key Esc\n",
                    [](const Place& p) { link_to(p, "../outside/dir", "out"); }, "run.script", "trace.txt", 4,
                    "scripted run: cannot write the picture \"out/planted.png\": \"out\" is a symbolic link (script "
                    "line 1)\n"},
        HostileCase{"snap_through_a_link_deeper_down", "at 1 snap sub/out/planted.png\nat 2 key Esc\n",
                    [](const Place& p) {
                        fs::create_directory(p.work / "sub");
                        fs::create_directory_symlink(p.outside / "dir", p.work / "sub" / "out");
                    },
                    "run.script", "trace.txt", 4,
                    "scripted run: cannot write the picture \"sub/out/planted.png\": \"sub/out\" is a symbolic link "
                    "(script line 1)\n"},
        HostileCase{"snap_onto_a_folder", snap_then_end,
                    [](const Place& p) { fs::create_directory(p.work / "shot.png"); }, "run.script", "trace.txt", 4,
                    "scripted run: cannot write the picture \"shot.png\": \"shot.png\" is not a regular file (script "
                    "line 1)\n"},
        HostileCase{"snap_into_a_missing_folder", "at 1 snap none/shot.png\nat 2 key Esc\n", nullptr, "run.script",
                    "trace.txt", 4,
                    "scripted run: cannot write the picture \"none/shot.png\": No such file or directory (script "
                    "line 1)\n"},
        HostileCase{"nul_byte_in_a_snap_path", "at 1 snap \"shot\\x00.png\"\n", nullptr, "run.script", "trace.txt",
                    2, "tarvel: script line 1: snap path \"shot\\x00.png\" holds a NUL byte\n"},
        HostileCase{"terminal_escapes_in_a_line", "\x1b[31mRED\x1b]2;owned\x07\n", nullptr, "run.script",
                    "trace.txt", 2, "tarvel: script line 1: unknown command \"\\x1B[31mRED\\x1B]2;owned\\x07\"\n"},
        HostileCase{"terminal_escapes_in_a_key_name", "at 1 key \x1b[2J\n", nullptr, "run.script", "trace.txt", 2,
                    "tarvel: script line 1: no key \"\\x1B[2J\"\n"},
        HostileCase{"trace_onto_a_link_to_a_file", end_at_once,
                    [](const Place& p) { link_to(p, "../outside/file", "t.txt"); }, "run.script", "t.txt", 6,
                    "tarvel: cannot write the trace \"t.txt\": \"t.txt\" is a symbolic link\n"},
        HostileCase{"trace_through_a_link_to_a_folder", end_at_once,
                    [](const Place& p) { link_to(p, "../outside/dir", "out"); }, "run.script", "out/t.txt", 6,
                    "tarvel: cannot write the trace \"out/t.txt\": \"out\" is a symbolic link\n"},
        HostileCase{"trace_to_dev_full", end_at_once, nullptr, "run.script", "/dev/full", 6,
                    "scripted run: cannot write the trace \"/dev/full\": No space left on device\n"},
        HostileCase{"trace_to_a_fifo_with_no_reader", end_at_once,
                    [](const Place& p) { mkfifo((p.work / "t.fifo").c_str(), 0644); }, "run.script", "t.fifo", 6,
                    "tarvel: cannot write the trace \"t.fifo\": \"t.fifo\" is a FIFO with no reader\n"},
        HostileCase{"trace_with_escapes_in_its_name", end_at_once, nullptr, "run.script", "no\x1b[1mdir/t.txt", 6,
                    "tarvel: cannot write the trace \"no\\x1B[1mdir/t.txt\": No such file or directory\n"},
        HostileCase{"script_is_a_folder", "", [](const Place& p) { fs::create_directory(p.work / "scripts"); },
                    "scripts", "trace.txt", 2, "tarvel: cannot read the script \"scripts\": Is a directory\n"},
        HostileCase{"script_is_a_fifo_with_no_writer", "",
                    [](const Place& p) { mkfifo((p.work / "s.fifo").c_str(), 0644); }, "s.fifo", "trace.txt", 2,
                    "tarvel: cannot read the script \"s.fifo\": a FIFO that gave no script (no writer, or one that "
                    "wrote nothing)\n"},
        HostileCase{"script_is_dev_zero", "", nullptr, "/dev/zero", "trace.txt", 2,
                    "tarvel: cannot read the script \"/dev/zero\": longer than 4 MiB\n"},
        HostileCase{"script_is_huge", "",
                    [](const Place& p) { put(p.work / "big.script", std::string((4 << 20) + 1, '#')); },
                    "big.script", "trace.txt", 2, "tarvel: cannot read the script \"big.script\": longer than 4 MiB\n"},
        HostileCase{"script_is_missing", "", nullptr, "none.script", "trace.txt", 2,
                    "tarvel: cannot read the script \"none.script\": No such file or directory\n"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// What a run cut short must have kept.
std::function<void(const Place&)> file_of_size(const std::string& name, std::uintmax_t size) {
    return [=](const Place& p) { EXPECT_EQ(fs::file_size(p.work / name), size) << name << " as far as it went"; };
}

// A WAV file whose header names every sample it holds, and `samples` of them.
std::function<void(const Place&)> whole_wav(const std::string& name, std::size_t samples) {
    return [=](const Place& p) {
        testing_support::Wav w = testing_support::read_wav((p.work / name).string());
        EXPECT_EQ(w.rate, 48000);
        EXPECT_EQ(w.samples.size(), samples);
    };
}

// A trace flushed to its last line, that line whole (the snapping run
// traces less than its 64 KiB buffer a second: unflushed, it is empty).
void trace_flushed(const Place& p) {
    std::string trace = slurp(p.work / "trace.txt");
    ASSERT_FALSE(trace.empty()) << "the buffered trace was lost";
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_EQ(trace.rfind("0.000 mode 9 1 0\n", 0), 0u);
}

std::function<void(const Place&)> trace_is(const std::string& text) {
    return [=](const Place& p) { EXPECT_EQ(slurp(p.work / "trace.txt"), text); };
}

// Snaps every hundredth of a second for 200 virtual seconds: a run that
// keeps a temporary picture open most of its wall time.
std::string snapping() {
    std::string script;
    char line[48];
    for (int i = 1; i <= 20000; ++i) {
        std::snprintf(line, sizeof line, "at %d.%02d snap shot.png\n", i / 100, i % 100);
        script += line;
    }
    return script + "at 300 key Esc\n";
}

const std::string runs_twenty_seconds = "at 20 key a\n";

// The file size limit: each file the run writes stops at it, the run ends
// with the file's status and message, and what was written is kept (a WAV
// with its header naming the samples that fit).
INSTANTIATE_TEST_SUITE_P(
    FileSizeLimit, Hostile,
    testing::Values(
        HostileCase{.name = "trace_past_the_limit", .script = runs_twenty_seconds, .status = 6,
                    .message = "scripted run: cannot write the trace \"trace.txt\": File too large\n",
                    .file_size_limit = 10240, .kept = file_of_size("trace.txt", 10240)},
        HostileCase{.name = "sound_past_the_limit", .script = runs_twenty_seconds, .trace_path = "/dev/null",
                    .status = 6,
                    .message = "scripted run: cannot write the sound \"w.wav\": File too large; its first 1.066 s "
                               "are kept\n",
                    .environment = {"SESTICA_WAV=w.wav"}, .file_size_limit = 102400, .outputs = {"w.wav"},
                    .kept = whole_wav("w.wav", (102400 - 44) / 2)},
        HostileCase{.name = "snap_past_the_limit", .script = snap_then_end, .trace_path = "/dev/null", .status = 4,
                    .message = "scripted run: cannot write the picture \"shot.png\": File too large (script line "
                               "1)\n",
                    .file_size_limit = 2048}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Standard output and error closed: no file the run opens takes their
// numbers, so no message lands in the trace or the sound.
INSTANTIATE_TEST_SUITE_P(
    ClosedStandardStreams, Hostile,
    testing::Values(
        HostileCase{.name = "messages_stay_out_of_the_trace", .script = "video-memory 64\nat 1 key a\n", .status = 5,
                    .message = "", .closed = {1, 2},
                    .kept = trace_is("0.000 error \"Illegal function call\"\n0.000 exit 5\n")},
        HostileCase{.name = "messages_stay_out_of_the_sound", .script = "video-memory 64\nat 1 key a\n",
                    .trace_path = "/dev/null", .status = 5, .message = "",
                    .environment = {"SESTICA_WAV=w.wav"}, .closed = {1, 2}, .outputs = {"w.wav"},
                    .kept = file_of_size("w.wav", 44)}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// No output is the same file as another output or the script: the later
// one is refused before it changes a byte, whichever name leads to it.
INSTANTIATE_TEST_SUITE_P(
    SameFile, Hostile,
    testing::Values(
        HostileCase{.name = "trace_is_the_sound", .script = end_at_once, .trace_path = "out.bin", .status = 6,
                    .message = "tarvel: cannot write the trace \"out.bin\": it is the same file as the sound file "
                               "\"out.bin\"\n",
                    .environment = {"SESTICA_WAV=out.bin"}, .outputs = {"out.bin"},
                    .kept = file_of_size("out.bin", 44)},
        HostileCase{.name = "trace_is_the_script", .script = end_at_once, .trace_path = "run.script", .status = 6,
                    .message = "tarvel: cannot write the trace \"run.script\": it is the same file as the script "
                               "\"run.script\"\n"},
        HostileCase{.name = "trace_is_a_hard_link_to_the_script", .script = end_at_once,
                    .plant = [](const Place& p) { fs::create_hard_link(p.work / "run.script", p.work / "t.txt"); },
                    .trace_path = "t.txt", .status = 6,
                    .message = "tarvel: cannot write the trace \"t.txt\": it is the same file as the script "
                               "\"run.script\"\n"},
        HostileCase{.name = "sound_is_the_script", .script = end_at_once, .status = 6,
                    .message = "tarvel: cannot write the sound \"run.script\": it is the same file as the script "
                               "\"run.script\"\n",
                    .environment = {"SESTICA_WAV=run.script"}},
        HostileCase{.name = "snap_is_the_trace", .script = "at 1 snap trace.txt\nat 2 key Esc\n", .status = 4,
                    .message = "scripted run: cannot write the picture \"trace.txt\": it is the same file as the "
                               "trace \"trace.txt\" (script line 1)\n",
                    .kept = [](const Place& p) {
                        std::string trace = slurp(p.work / "trace.txt");
                        EXPECT_EQ(trace.rfind("0.000 mode 9 1 0\n", 0), 0u) << "the trace is no longer a trace";
                    }},
        HostileCase{.name = "snap_is_the_script", .script = "at 1 snap run.script\nat 2 key Esc\n", .status = 4,
                    .message = "scripted run: cannot write the picture \"run.script\": it is the same file as the "
                               "script \"run.script\" (script line 1)\n"},
        HostileCase{.name = "snap_is_the_sound", .script = "at 1 snap w.wav\nat 2 key Esc\n", .status = 4,
                    .message = "scripted run: cannot write the picture \"w.wav\": it is the same file as the sound "
                               "file \"w.wav\" (script line 1)\n",
                    .environment = {"SESTICA_WAV=w.wav"}, .outputs = {"w.wav"}, .kept = whole_wav("w.wav", 48000)}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A stop signal ends a run at its next wait: the trace is flushed, no
// temporary picture is left, and the status is the shell's 128 + the signal.
INSTANTIATE_TEST_SUITE_P(
    Signals, Hostile,
    testing::Values(HostileCase{.name = "sigterm", .script = snapping(), .status = 143,
                                .message = "scripted run: ended by SIGTERM\n", .signal = SIGTERM,
                                .outputs = {"shot.png"}, .kept = trace_flushed},
                    HostileCase{.name = "sighup", .script = snapping(), .status = 129,
                                .message = "scripted run: ended by SIGHUP\n", .signal = SIGHUP,
                                .outputs = {"shot.png"}, .kept = trace_flushed},
                    HostileCase{.name = "sigint", .script = snapping(), .status = 130,
                                .message = "scripted run: ended by SIGINT\n", .signal = SIGINT,
                                .outputs = {"shot.png"}, .kept = trace_flushed},
                    HostileCase{.name = "sigusr1", .script = snapping(), .status = 138,
                                .message = "scripted run: ended by SIGUSR1\n", .signal = SIGUSR1,
                                .outputs = {"shot.png"}, .kept = trace_flushed}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The DOS clock's years, 1980 to 2099, are a script's: the first and last
// days run, the days beside them are refused (a recording writes none of
// those: record_test's clock cases).
INSTANTIATE_TEST_SUITE_P(
    Dates, Hostile,
    testing::Values(
        HostileCase{.name = "the_first_day", .script = "clock 1980-01-01 00:00:00.00\n" + end_at_once},
        HostileCase{.name = "the_last_day", .script = "clock 2099-12-31 23:59:59.99\n" + end_at_once},
        HostileCase{.name = "the_day_before", .script = "clock 1979-12-31 23:59:59.99\n" + end_at_once, .status = 2,
                    .message = "tarvel: script line 1: no such date \"1979-12-31\"\n"},
        HostileCase{.name = "the_day_after", .script = "clock 2100-01-01 00:00:00\n" + end_at_once, .status = 2,
                    .message = "tarvel: script line 1: no such date \"2100-01-01\"\n"},
        HostileCase{.name = "the_unix_epoch", .script = "clock 1970-01-01 00:00:00\n" + end_at_once, .status = 2,
                    .message = "tarvel: script line 1: no such date \"1970-01-01\"\n"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The run's video keeps the rules of every output: no link followed, no
// file another output's, a name of no kind refused before anything is
// made, a full disk or the file size limit ending the run with its
// message, the whole part kept; a stop signal closes it whole.
#ifdef SESTICA_TEST_VIDEO
// The seconds a message says a file cut short keeps, or -1.
double seconds_said_kept(const Place& p) {
    std::smatch m;
    std::string said = slurp(p.work / "stderr.txt");
    if (!std::regex_search(said, m, std::regex("its first ([0-9]+\\.[0-9]{3}) s are kept"))) return -1;
    return std::stod(m[1]);
}

// A WebM that reads whole and decodes, at most `most` bytes, holding the
// seconds of sound its message says.
std::function<void(const Place&)> whole_webm(const std::string& name, std::uintmax_t most = UINTMAX_MAX) {
    return [=](const Place& p) {
        std::string path = (p.work / name).string();
        EXPECT_LE(fs::file_size(path), most);
        video_read::Webm w = video_read::read_webm(path);
        EXPECT_EQ(w.error, "") << name;
        EXPECT_EQ(w.video_codec, "vp9");
        EXPECT_FALSE(w.frame_times.empty()) << name << " holds no picture";
        if (double kept = seconds_said_kept(p); kept >= 0) {
            EXPECT_GT(kept, 0);
            // At least what the message says, and less than one more of
            // Opus's 20 ms frames.
            double held = double(w.audio.size()) / 48000;
            EXPECT_GE(held, kept - 0.0005) << "the sound kept is what the message says";
            EXPECT_LT(held, kept + 0.0205) << "the sound kept is what the message says";
            EXPECT_LE(w.frame_times.back(), kept + 1.0 / 60);
        }
    };
}

// An animated PNG that reads whole, at most `most` bytes, its delays
// adding up to what its message says.
std::function<void(const Place&)> whole_apng(const std::string& name, std::uintmax_t most = UINTMAX_MAX) {
    return [=](const Place& p) {
        std::string path = (p.work / name).string();
        EXPECT_LE(fs::file_size(path), most);
        video_read::Apng a = video_read::read_apng(path);
        EXPECT_EQ(a.error, "") << name;
        EXPECT_FALSE(a.frames.empty()) << name << " holds no frame";
        if (double kept = seconds_said_kept(p); kept >= 0) {
            EXPECT_GT(kept, 0);
            EXPECT_NEAR(a.length(), kept, 0.0005) << "the frames kept are what the message says";
        }
    };
}

// The start of a WebM and nothing after it: the header a refused run wrote.
std::function<void(const Place&)> webm_header_alone(const std::string& name) {
    return [=](const Place& p) {
        std::string bytes = slurp(p.work / name);
        EXPECT_EQ(bytes.substr(0, 4), "\x1a\x45\xdf\xa3") << "no EBML header";
        EXPECT_LT(bytes.size(), 4096u);
    };
}

const std::string kinds_said =
    "a video's name ends in .webm (VP9 and Opus) or .png (an animated PNG), or has no ending";

INSTANTIATE_TEST_SUITE_P(
    Video, Hostile,
    testing::Values(
        HostileCase{.name = "video_onto_a_link_to_a_file", .script = end_at_once,
                    .plant = [](const Place& p) { link_to(p, "../outside/file", "v.webm"); }, .status = 6,
                    .message = "tarvel: cannot write the video \"v.webm\": \"v.webm\" is a symbolic link\n",
                    .environment = {"SESTICA_VIDEO=v.webm"}},
        HostileCase{.name = "video_onto_a_dangling_link", .script = end_at_once,
                    .plant = [](const Place& p) { link_to(p, "../outside/new.png", "v.png"); }, .status = 6,
                    .message = "tarvel: cannot write the video \"v.png\": \"v.png\" is a symbolic link\n",
                    .environment = {"SESTICA_VIDEO=v.png"}},
        HostileCase{.name = "video_through_a_link_to_a_folder", .script = end_at_once,
                    .plant = [](const Place& p) { link_to(p, "../outside/dir", "out"); }, .status = 6,
                    .message = "tarvel: cannot write the video \"out/v.webm\": \"out\" is a symbolic link\n",
                    .environment = {"SESTICA_VIDEO=out/v.webm"}},
        HostileCase{.name = "video_to_a_fifo_with_no_reader", .script = end_at_once,
                    .plant = [](const Place& p) { mkfifo((p.work / "v.webm").c_str(), 0644); }, .status = 6,
                    .message = "tarvel: cannot write the video \"v.webm\": \"v.webm\" is a FIFO with no reader\n",
                    .environment = {"SESTICA_VIDEO=v.webm"}},
        HostileCase{.name = "video_of_no_kind", .script = end_at_once, .status = 6,
                    .message = "tarvel: cannot write the video \"v.mp4\": " + kinds_said + "\n",
                    .environment = {"SESTICA_VIDEO=v.mp4"}},
        HostileCase{.name = "video_to_dev_full", .script = end_at_once, .status = 6,
                    .message = "tarvel: cannot write the video \"/dev/full\": No space left on device\n",
                    .environment = {"SESTICA_VIDEO=/dev/full"}},
        HostileCase{.name = "video_is_a_hard_link_to_the_script", .script = end_at_once,
                    .plant = [](const Place& p) { fs::create_hard_link(p.work / "run.script", p.work / "v.webm"); },
                    .status = 6,
                    .message = "tarvel: cannot write the video \"v.webm\": it is the same file as the script "
                               "\"run.script\"\n",
                    .environment = {"SESTICA_VIDEO=v.webm"}},
        HostileCase{.name = "video_is_the_sound", .script = end_at_once, .status = 6,
                    .message = "tarvel: cannot write the video \"out\": it is the same file as the sound file "
                               "\"out\"\n",
                    .environment = {"SESTICA_WAV=out", "SESTICA_VIDEO=out"}, .outputs = {"out"},
                    .kept = file_of_size("out", 44)},
        HostileCase{.name = "trace_is_the_video", .script = end_at_once, .trace_path = "out.webm", .status = 6,
                    .message = "tarvel: cannot write the trace \"out.webm\": it is the same file as the video "
                               "\"out.webm\"\n",
                    .environment = {"SESTICA_VIDEO=out.webm"}, .outputs = {"out.webm"},
                    .kept = webm_header_alone("out.webm")},
        HostileCase{.name = "snap_is_the_video", .script = "at 1 snap v.webm\nat 2 key Esc\n", .status = 4,
                    .message = "scripted run: cannot write the picture \"v.webm\": it is the same file as the "
                               "video \"v.webm\" (script line 1)\n",
                    .environment = {"SESTICA_VIDEO=v.webm"}, .outputs = {"v.webm"}, .kept = whole_webm("v.webm")},
        HostileCase{.name = "video_past_the_limit", .script = runs_twenty_seconds, .trace_path = "/dev/null",
                    .status = 6,
                    .message_pattern = "scripted run: cannot write the video \"v\\.webm\": File too large; its "
                                       "first [0-9]+\\.[0-9]{3} s are kept\n",
                    .environment = {"SESTICA_VIDEO=v.webm"}, .file_size_limit = 102400, .outputs = {"v.webm"},
                    .kept = whole_webm("v.webm", 102400)},
        HostileCase{.name = "animated_png_past_the_limit", .script = runs_twenty_seconds, .trace_path = "/dev/null",
                    .status = 6,
                    .message_pattern = "scripted run: cannot write the video \"v\\.png\": File too large; its "
                                       "first [0-9]+\\.[0-9]{3} s are kept\n",
                    .environment = {"SESTICA_VIDEO=v.png"}, .file_size_limit = 65536, .outputs = {"v.png"},
                    .kept = whole_apng("v.png", 65536)},
        HostileCase{.name = "messages_stay_out_of_the_video", .script = "video-memory 64\nat 1 key a\n",
                    .trace_path = "/dev/null", .status = 5, .message = "",
                    .environment = {"SESTICA_VIDEO=v.webm"}, .closed = {1, 2}, .outputs = {"v.webm"},
                    .kept = whole_webm("v.webm")},
        HostileCase{.name = "sigterm_closes_the_video_whole", .script = snapping(), .status = 143,
                    .message = "scripted run: ended by SIGTERM\n", .environment = {"SESTICA_VIDEO=v.webm"},
                    .signal = SIGTERM, .outputs = {"shot.png", "v.webm"},
                    .kept = [](const Place& p) {
                        whole_webm("v.webm")(p);
                        // Closed, not cut: the file names its length.
                        EXPECT_GT(video_read::read_webm((p.work / "v.webm").string()).duration, 0);
                    }}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(
    Video, Hostile,
    testing::Values(HostileCase{.name = "video_refused_in_this_build", .script = end_at_once, .status = 6,
                                .message = "tarvel: cannot write the video \"v.webm\": this build writes no video\n",
                                .environment = {"SESTICA_VIDEO=v.webm"}}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
#endif

// Too little memory for the script: one line and the status for it, not an
// abort. The limit is what tarvel needs to start (found by trying) and 4 MiB
// more, less than a 4 MiB type line takes.
TEST(HostileMemory, RunningOutOfMemoryIsSaidWithItsStatus) {
#ifdef SESTICA_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    Place p = make_place("out-of-memory");
    put(p.work / "small.script", end_at_once);
    auto starts_within = [&](long bytes) {
        RunSetup setup;
        setup.script_path = "small.script";
        setup.address_space_limit = bytes;
        return run_in_folder("tarvel", p.work.string(), setup).status == 0;
    };
    long low = 1 << 20, high = 1L << 31;
    if (!starts_within(high)) GTEST_SKIP() << "tarvel does not start within 2 GiB of address space";
    while (high - low > (256 << 10)) {
        long middle = low + (high - low) / 2;
        (starts_within(middle) ? high : low) = middle;
    }
    put(p.work / "run.script", "at 1 type \"" + std::string((4 << 20) - 32, 'a') + "\"\nat 2 key Esc\n");
    auto before = snapshot(p.work, {"stderr.txt", "trace.txt"});
    RunSetup setup;
    setup.address_space_limit = high + (4L << 20);
    RunResult r = run_in_folder("tarvel", p.work.string(), setup);
    EXPECT_EQ(r.status, 7) << r.error_output << " (limit " << setup.address_space_limit << " bytes)";
    EXPECT_EQ(r.error_output, "tarvel: out of memory\n");
    EXPECT_EQ(snapshot(p.work, {"stderr.txt", "trace.txt"}), before);
}

TEST(HostileFiles, SnapOverAHardLinkIsANewPictureAndTheSharedFileStays) {
    Place p = make_place("hard-link-picture");
    put(p.work / "run.script", snap_then_end);
    fs::create_hard_link(p.outside / "file", p.work / "shot.png");
    RunResult r = run_in_folder("tarvel", p.work.string(), RunSetup{});
    ASSERT_EQ(r.status, 0) << r.error_output;
    EXPECT_EQ(testing_support::read_picture((p.work / "shot.png").string()).height, 350);
    EXPECT_EQ(slurp(p.outside / "file"), "the user's own file\n");
    EXPECT_EQ(fs::hard_link_count(p.outside / "file"), 1u);
}

TEST(HostileFiles, TraceMayBeAbsoluteOrAStandardStream) {
    Place p = make_place("absolute-trace");
    put(p.work / "run.script", end_at_once);
    RunSetup setup;
    setup.trace_path = (p.outside / "trace.txt").string();
    RunResult r = run_in_folder("tarvel", p.work.string(), setup);
    EXPECT_EQ(r.status, 0) << r.error_output;
    std::string trace = slurp(p.outside / "trace.txt");
    EXPECT_NE(trace.find("mode 9 1 0"), std::string::npos);
    EXPECT_NE(trace.find(" exit 0\n"), std::string::npos);

    setup.trace_path = "/dev/stderr";
    r = run_in_folder("tarvel", p.work.string(), setup);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error_output, trace);
}

TEST(HostileFiles, TraceIntoAPipeWhoseReaderLeavesEndsTheRunSayingSo) {
    Place p = make_place("closed-pipe-trace");
    put(p.work / "run.script", "at 30 key Esc\n");
    RunSetup setup;
    setup.trace_path = "/dev/stdout";
    // The reader takes a few bytes and goes; the program's next write meets
    // a pipe with no reader.
    setup.wrapper = {"bash", "-c", "\"$0\" | head -c 20 > /dev/null; exit ${PIPESTATUS[0]}"};
    RunResult r = run_in_folder("tarvel", p.work.string(), setup);
    EXPECT_EQ(r.status, 6) << r.error_output;
    EXPECT_NE(r.error_output.find("cannot write the trace"), std::string::npos) << r.error_output;
}

// A small tmpfs, filled up, in a mount namespace of the run's own (skipped
// where the test may not make one).
class FullDisk : public testing::Test {
protected:
    void SetUp() override {
        // A probe of each test's own: tests run side by side.
        probe_ = make_place(std::string("full-disk-probe-") +
                            testing::UnitTest::GetInstance()->current_test_info()->name());
        if (std::system(("cd " + probe_.work.string() +
                         " && mkdir -p full && unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs full' 2>/dev/null")
                            .c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs in a namespace of its own here";
    }

    // Runs tarvel with `full` a tmpfs of 64 KiB left with no free block
    // (with `room`, left empty, and what it holds at the end copied to
    // `saved`); lists it at the end.
    RunResult run_full(const Place& p, const std::string& trace_path, std::string& listing,
                       const std::vector<std::string>& environment = {}, bool room = false) {
        fs::create_directory(p.work / "full");
        RunSetup setup;
        setup.trace_path = trace_path;
        setup.time_limit = 60;
        setup.environment = environment;
        std::string fill = room ? "" : "cat /dev/zero > full/fill 2>/dev/null; ";
        setup.wrapper = {"unshare", "-rm", "sh", "-c",
                         "mount -t tmpfs -o size=64k tmpfs full || exit 99; " + fill +
                             "\"$0\"; status=$?; ls -A full > listing.txt; " + (room ? "cp -r full saved; " : "") +
                             "exit $status"};
        RunResult r = run_in_folder("tarvel", p.work.string(), setup);
        listing = slurp(p.work / "listing.txt");
        return r;
    }

    Place probe_;
};

TEST_F(FullDisk, TraceThatRunsOutOfRoomEndsTheRunSayingSo) {
    Place p = make_place("full-disk-trace");
    put(p.work / "run.script", "at 5 key Esc\n");
    auto before = snapshot(p.base, {"work"});
    std::string listing;
    RunResult r = run_full(p, "full/trace.txt", listing);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.error_output, "scripted run: cannot write the trace \"full/trace.txt\": No space left on device\n");
    EXPECT_EQ(listing, "fill\ntrace.txt\n");  // the trace as far as it went
    EXPECT_EQ(snapshot(p.base, {"work"}), before);
}

TEST_F(FullDisk, SnapThatRunsOutOfRoomLeavesNothingBehind) {
    Place p = make_place("full-disk-snap");
    put(p.work / "run.script", "at 1 snap full/shot.png\nat 2 key Esc\n");
    auto before = snapshot(p.base, {"work"});
    std::string listing;
    RunResult r = run_full(p, "trace.txt", listing);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.error_output,
              "scripted run: cannot write the picture \"full/shot.png\": No space left on device (script line 1)\n");
    EXPECT_EQ(listing, "fill\n");
    EXPECT_EQ(snapshot(p.base, {"work"}), before);
}

#ifdef SESTICA_TEST_VIDEO
// A video that fills the disk ends the run saying so, its whole frames kept.
TEST_F(FullDisk, VideoThatRunsOutOfRoomIsKeptToItsLastWholeFrame) {
    Place p = make_place("full-disk-video");
    put(p.work / "run.script", "at 30 key Esc\n");
    auto before = snapshot(p.base, {"work"});
    std::string listing;
    RunResult r = run_full(p, "/dev/null", listing, {"SESTICA_VIDEO=full/v.png"}, true);
    EXPECT_EQ(r.status, 6);
    EXPECT_TRUE(std::regex_match(r.error_output,
                                 std::regex("scripted run: cannot write the video \"full/v\\.png\": No space left on "
                                            "device; its first [0-9]+\\.[0-9]{3} s are kept\n")))
        << r.error_output;
    EXPECT_EQ(listing, "v.png\n");
    EXPECT_EQ(snapshot(p.base, {"work"}), before);
    // What the full disk kept: a whole animated PNG of the seconds said, in
    // the 64 KiB there were.
    fs::copy_file(p.work / "saved" / "v.png", p.work / "v.png");
    whole_apng("v.png", 65536)(p);
}
#endif

// A type line of 2 MiB: the keys are handed out one at a time, so the run's
// memory grows by a few times the line, not by the 120 bytes a key it took
// when each character was an event of its own.
TEST(HostileScript, HugeTypeLineCostsInProportionToItsSize) {
#ifdef SESTICA_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory hides the run's";
#endif
    const std::size_t size = 2 << 20;
    Place small = make_place("type-line-small");
    put(small.work / "run.script", "at 1 type \"ab\"\nat 3 stop\n");
    RunResult base = run_in_folder("mondel", small.work.string(), RunSetup{});
    Place huge = make_place("type-line-huge");
    put(huge.work / "run.script", "at 1 type \"" + std::string(size, 'a') + "\"\nat 3 stop\n");
    RunSetup setup;
    setup.trace_path = "/dev/null";
    RunResult r = run_in_folder("mondel", huge.work.string(), setup);
    long growth_kib = r.peak_kib - base.peak_kib;
    std::printf("peak resident: %ld KiB for a 2-character line, %ld KiB for a %zu-byte line (%.1f bytes a byte)\n",
                base.peak_kib, r.peak_kib, size, growth_kib * 1024.0 / double(size));
    EXPECT_EQ(base.status, 0) << base.error_output;
    EXPECT_EQ(r.status, 0) << r.error_output;
    EXPECT_LT(growth_kib * 1024, long(8 * size));
}

}  // namespace
