// The output files: no symbolic link followed at any step, new names never
// overwritten, and every failure of a write, flush or close reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

#include "files/safe_file.h"
#include "files/wav_stream.h"
#include "wav_read.h"
#include "file_text.h"

namespace {

namespace fs = std::filesystem;
using svc::OutputFile;

using testing_support::slurp;

// The temporary stream is destroyed at the end of the statement, so the bytes are in the file
// before the next line runs. An existing file is truncated, and a failure goes unreported.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Each test in a fresh working folder, with `outside` beside it for links
// to point at.
class SafeFile : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        // The test's name in the path keeps tests that run side by side apart. For a parameterized
        // test that name holds a slash, as in "NamingWhy/trace_nul_byte", so the folder lies one
        // level deeper, which create_directories copes with. The path is used again after the
        // working folder changes, so TEST_TMPDIR has to be absolute.
        base_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                ("safe-file-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // TearDown leaves the tree in place, so what an earlier run left is removed here.
        // remove_all deletes symbolic links themselves and does not go through them.
        fs::remove_all(base_);
        fs::create_directories(base_ / "work");
        fs::create_directories(base_ / "outside" / "dir");
        // The tests compare this text at the end to show that nothing was written through a link
        // to this file.
        put(base_ / "outside" / "file", "theirs\n");
        // Has to be read before the change of folder below, or TearDown would have nowhere to
        // return to.
        old_ = fs::current_path();
        fs::current_path(base_ / "work");
    }
    // The working folder belongs to the whole process, so without this the next test in the same
    // process would start inside this one's tree.
    void TearDown() override { fs::current_path(old_); }

    // The working folder's names, sorted.
    static std::vector<std::string> names(const fs::path& folder = ".") {
        // directory_iterator gives names in no set order, hence the sort. It lists hidden files
        // and dangling links too, so a leftover temporary would show up in a comparison.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path base_, old_;
};

TEST_F(SafeFile, TraceIsWrittenTruncatedAndMayBeAbsolute) {
    // The old text is 26 bytes and the new one 17, so without truncation the last 9 old bytes
    // would remain and the comparison would fail.
    put("t.txt", "an older and longer trace\n");
    OutputFile f = svc::open_trace("t.txt");
    ASSERT_TRUE(f.good()) << f.error();
    EXPECT_TRUE(f.write("0.000 mode 9 1 0\n"));
    EXPECT_TRUE(f.close()) << f.error();
    EXPECT_EQ(slurp("t.txt"), "0.000 mode 9 1 0\n");

    std::string absolute = (base_ / "outside" / "t.txt").string();
    OutputFile g = svc::open_trace(absolute);
    ASSERT_TRUE(g.good()) << g.error();
    EXPECT_TRUE(g.write(std::string(200000, 'x')));  // past the buffer
    EXPECT_TRUE(g.close());
    // Checked after the close, when the part still in the buffer has been written as well.
    EXPECT_EQ(fs::file_size(absolute), 200000u);

    // The link is a folder in the middle of the path, not its last name. The error is expected to
    // name the path only as far as the link, without "t.txt".
    fs::create_symlink("../outside/dir", "d");
    OutputFile linked = svc::open_trace((base_ / "work" / "d" / "t.txt").string());
    EXPECT_FALSE(linked.good());
    EXPECT_EQ(linked.error(), "\"" + (base_ / "work" / "d").string() + "\" is a symbolic link");
}

TEST_F(SafeFile, TraceToAFullDeviceFailsAtTheWriteOrTheClose) {
    // /dev/full opens normally and answers each write with ENOSPC, so the failure shows only when
    // bytes really leave the buffer. That is why a short text passes write and fails at close.
    OutputFile small = svc::open_trace("/dev/full");
    ASSERT_TRUE(small.good()) << small.error();
    EXPECT_TRUE(small.write("0.000 exit 0\n"));  // still in the buffer
    EXPECT_FALSE(small.close());
    EXPECT_EQ(small.error(), "No space left on device");

    OutputFile big = svc::open_trace("/dev/full");
    // 100000 bytes do not fit in the buffer, so the device is reached inside write and the failure
    // shows there, before any close.
    EXPECT_FALSE(big.write(std::string(100000, 'x')));
    EXPECT_FALSE(big.good());
    EXPECT_FALSE(big.write("more"));  // nothing after the first failure
    // The first error stays: the refused write above must not replace it with another text.
    EXPECT_EQ(big.error(), "No space left on device");
    EXPECT_FALSE(big.close());
}

TEST_F(SafeFile, SnapReplacesARegularFileWhole) {
    put("shot.png", "old picture");
    OutputFile f = svc::replace_in_folder("shot.png");
    ASSERT_TRUE(f.good()) << f.error();
    f.write("new");
    // Read while f is still open: the new bytes are not yet under this name, so a reader sees the
    // whole old picture or the whole new one.
    EXPECT_EQ(slurp("shot.png"), "old picture");  // in place only at close
    EXPECT_TRUE(f.close()) << f.error();
    EXPECT_EQ(slurp("shot.png"), "new");
    // Only the one name may remain, which shows that no helper file outlives the replacement.
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
}

TEST_F(SafeFile, FailedOrAbandonedSnapLeavesTheOldFileAndNoTemporary) {
    put("shot.png", "old picture");
    {
        OutputFile f = svc::replace_in_folder("shot.png");
        f.write("half");
        // fail records the caller's own reason and returns false. After it close must return false
        // too and keep that text, even though the write itself went well.
        EXPECT_FALSE(f.fail("the picture could not be encoded"));
        EXPECT_FALSE(f.close());
        EXPECT_EQ(f.error(), "the picture could not be encoded");
    }
    {
        // Goes out of scope with neither close nor fail. Only a successful close may put the file
        // in place, so the destructor has to discard the half picture.
        OutputFile abandoned = svc::replace_in_folder("shot.png");
        abandoned.write("half");
    }
    EXPECT_EQ(slurp("shot.png"), "old picture");
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
}

TEST_F(SafeFile, NumberedFilesTakeTheFirstFreeNumberAndNeverAnExistingName) {
    fs::create_directory("capture");
    // A link's target is resolved from the folder that holds the link, here work/capture, so it
    // takes two steps up to reach `outside`.
    fs::create_symlink("../../outside/file", "capture/tarvel_000.png");
    // A check that follows links would take 001 for free, since the target does not exist, and
    // creating the file through the link would make none.png outside. The name itself has to count
    // as taken.
    fs::create_symlink("../../outside/none.png", "capture/tarvel_001.png");  // dangling
    put("capture/tarvel_002.png", "an earlier capture");
    OutputFile f = svc::create_numbered("capture", "tarvel", "png");
    ASSERT_TRUE(f.good()) << f.error();
    EXPECT_EQ(f.path(), "capture/tarvel_003.png");
    f.write("picture");
    EXPECT_TRUE(f.close());
    // Numbers are counted for each extension apart: the png files have reached 003, yet the first
    // wav gets 000.
    OutputFile wav = svc::create_numbered("capture", "tarvel", "wav");
    EXPECT_EQ(wav.path(), "capture/tarvel_000.wav");
    EXPECT_TRUE(wav.close());
    EXPECT_EQ(slurp("capture/tarvel_003.png"), "picture");
    EXPECT_EQ(slurp("capture/tarvel_002.png"), "an earlier capture");
    EXPECT_EQ(slurp(base_ / "outside" / "file"), "theirs\n");
    EXPECT_FALSE(fs::exists(base_ / "outside" / "none.png"));
}

TEST_F(SafeFile, NumberedFileThatFailsIsTakenAwayAndItsNumberFreed) {
    {
        OutputFile f = svc::create_numbered("capture", "mondel", "wav");  // makes the folder
        ASSERT_TRUE(f.good()) << f.error();
        f.write("RIFF");
        // Unlike a failed replacement, there is no older file to fall back on, so the close after
        // a failure removes the new one.
        f.fail("the recording could not be made");
        EXPECT_FALSE(f.close());
    }
    { OutputFile abandoned = svc::create_numbered("capture", "mondel", "wav"); }
    EXPECT_TRUE(names("capture").empty());
    // Gets 000 again because both earlier files are gone. Had either been left behind, this would
    // be 001 or higher.
    EXPECT_EQ(svc::create_numbered("capture", "mondel", "wav").path(), "capture/mondel_000.wav");
}

TEST_F(SafeFile, NumberedFilesRunOutAfter999) {
    fs::create_directory("capture");
    // Fills 000 to 999, all that three digits can name. The longest path here has 17 characters,
    // so the buffer of 32 is ample.
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "capture/x_%03d.png", n);
        put(name, "");
    }
    // With no number free the call must fail; it may neither go on to a fourth digit nor reuse a
    // name.
    OutputFile f = svc::create_numbered("capture", "x", "png");
    EXPECT_FALSE(f.good());
    EXPECT_EQ(f.error(), "every number from 000 to 999 is taken");
}

// No output is another's file: the second is refused, by whatever name
// leads to it, before a byte changes; once the first is closed its file is
// free again. Character devices are shared.
TEST_F(SafeFile, AnOutputIsNeverTheFileOfAnotherOutputOrTheScript) {
    OutputFile trace = svc::open_trace("t.txt");
    ASSERT_TRUE(trace.good());
    // sync moves the text from the buffer to the file while the trace stays open. Without it the
    // file would still be empty, and the later check could not tell whether a refused open had
    // truncated it.
    ASSERT_TRUE(trace.write("kept\n") && trace.sync());
    fs::create_hard_link("t.txt", "hard.txt");
    // The same name, a second hard link and another spelling of the path all lead to one file, so
    // comparing path strings would miss two of the three. The error quotes the name under which
    // the file was first opened.
    for (const char* other : {"t.txt", "hard.txt", "./t.txt"}) {
        OutputFile sound = svc::open_trace(other, "the sound file");
        EXPECT_FALSE(sound.good()) << other;
        EXPECT_EQ(sound.error(), "it is the same file as the trace \"t.txt\"") << other;
    }
    // A replacement is refused as well, although it writes to the open file's name only at close.
    OutputFile snap = svc::replace_in_folder("hard.txt");
    EXPECT_EQ(snap.error(), "it is the same file as the trace \"t.txt\"");
    EXPECT_EQ(slurp("t.txt"), "kept\n");
    EXPECT_TRUE(trace.close());
    // The same hard link that was refused above now opens, so the close has given up the claim on
    // the file.
    OutputFile after = svc::open_trace("hard.txt", "the sound file");
    EXPECT_TRUE(after.good()) << after.error();
    EXPECT_TRUE(after.close());

    put("run.script", "at 1 stop\n");
    // Registers a file that is only read, so that no output can truncate it. The label given here
    // returns in the error text.
    svc::claim_input("run.script", "the script");
    OutputFile over = svc::open_trace("run.script");
    EXPECT_EQ(over.error(), "it is the same file as the script \"run.script\"");
    EXPECT_EQ(slurp("run.script"), "at 1 stop\n");

    OutputFile one = svc::open_trace("/dev/null"), two = svc::open_trace("/dev/null", "the sound file");
    EXPECT_TRUE(one.good() && two.good());
}

// A WAV stream that reaches its largest size writes what fits, then fails;
// the file is kept, its header naming every sample in it.
TEST_F(SafeFile, WavStreamAtItsLimitKeepsAValidFile) {
    // Run for both ways of opening, because a numbered file is normally removed when it fails, and
    // one cut at its limit must be an exception.
    for (bool numbered : {false, true}) {
        svc::WavStream w;
        ASSERT_TRUE(w.open(numbered ? svc::create_numbered("capture", "x", "wav") : svc::open_trace("full.wav"), 48000,
                           1000));
        std::vector<float> block(600, 0.25f);
        EXPECT_TRUE(w.append(block.data(), block.size()));
        // The limit is 1000 samples and 600 are in, so 400 of this block are written and 200 are
        // not. 1000 samples at 48000 a second last 0.0208 s, which the error rounds to 0.021.
        EXPECT_FALSE(w.append(block.data(), block.size()));
        EXPECT_EQ(w.error(), "the file is full at 0.021 s");
        // close reports failure because sound was lost, while cut tells the caller that a usable
        // file remains, with kept_samples giving its length.
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.cut());
        EXPECT_EQ(w.kept_samples(), 1000u);
        std::string path = numbered ? "capture/x_000.wav" : "full.wav";
        ASSERT_TRUE(fs::exists(path)) << "the cut file was taken away";
        testing_support::Wav read = testing_support::read_wav(path);
        EXPECT_EQ(read.samples.size(), 1000u);
        // 0.25 * 32767 is 8191.75, which rounds to 8192. A last sample of that value shows that
        // the file ends in real sound and not in padding.
        EXPECT_EQ(int(read.samples.back()), int(std::lround(0.25 * 32767)));
    }
}

// A stream whose header could not be written is no cut file: nothing of it
// is kept.
TEST_F(SafeFile, WavStreamThatNeverWroteAHeaderIsNotKept) {
    svc::WavStream w;
    // The full device is noticed in open itself. A short write to a trace would pass and fail only
    // at close, so the header cannot be left waiting in the buffer.
    EXPECT_FALSE(w.open(svc::open_trace("/dev/full"), 48000));
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.cut());
    EXPECT_EQ(w.error(), "No space left on device");
}

// Whether a file's name still leads to it: at its path, moved with its
// folder (and where to), or removed.
TEST_F(SafeFile, WhereaboutsFollowTheFileNotItsName) {
    std::string now_at;
    OutputFile here = svc::create_numbered("capture", "x", "wav");
    EXPECT_EQ(here.whereabouts(now_at), OutputFile::Whereabouts::at_path);
    // The file is open throughout, and renaming its folder does not disturb that: only the path it
    // was created under stops leading to it.
    fs::rename("capture", "moved");
    EXPECT_EQ(here.whereabouts(now_at), OutputFile::Whereabouts::moved);
    // The expected path is built from current_path, not base_, so that a symbolic link somewhere
    // in the temporary folder's own path makes no difference.
    EXPECT_EQ(now_at, (fs::current_path() / "moved" / "x_000.wav").string());
    // Another file where it was is not it.
    fs::create_directory("capture");
    // Something now exists at the old path again, so a mere test for existence would answer
    // at_path. The answer has to rest on which file it is.
    put("capture/x_000.wav", "another");
    EXPECT_EQ(here.whereabouts(now_at), OutputFile::Whereabouts::moved);
    // Takes away the file's last name, which turns the answer from moved to removed.
    fs::remove_all("moved");
    EXPECT_EQ(here.whereabouts(now_at), OutputFile::Whereabouts::removed);
}

// A file linked elsewhere and its own name removed lives on under the
// other link: it is moved, to a place the system cannot name (it says the
// old name and " (deleted)"), so no name is given that does not lead to it.
TEST_F(SafeFile, WhereaboutsNameNoPathThatDoesNotLeadToTheFile) {
    std::string now_at;
    OutputFile here = svc::create_numbered("capture", "x", "wav");
    // Linked before the first name is removed, so the file keeps one link throughout. That is the
    // difference from the removed case of the test above.
    fs::create_hard_link("capture/x_000.wav", "kept.wav");
    fs::remove("capture/x_000.wav");
    EXPECT_EQ(here.whereabouts(now_at), OutputFile::Whereabouts::moved);
    EXPECT_EQ(now_at, "") << "a name that leads nowhere";
}

// A folder the user names is taken as it is, links and all, and made when
// missing; what is made below it follows no link.
TEST_F(SafeFile, NumberedFileInANamedFolderMakesItAndFollowsItsOwnLinks) {
    // Neither home nor Pictures exists yet, so every level of the named folder has to be made, and
    // then the one below it.
    OutputFile made = svc::create_numbered_in("home/Pictures", "sestica", "tarvel", "png");
    ASSERT_TRUE(made.good()) << made.error();
    EXPECT_EQ(made.path(), "home/Pictures/sestica/tarvel_000.png");
    EXPECT_TRUE(made.close());
    EXPECT_TRUE(fs::is_regular_file("home/Pictures/sestica/tarvel_000.png"));

    // The pictures folder a link to another disk: followed.
    fs::create_symlink(base_ / "outside" / "dir", "pictures");
    OutputFile linked = svc::create_numbered_in((base_ / "work" / "pictures").string(), "sestica", "tarvel", "png");
    ASSERT_TRUE(linked.good()) << linked.error();
    // The path is reported as the user gave it, through the link, while the check below finds the
    // file where the link leads.
    EXPECT_EQ(linked.path(), (base_ / "work" / "pictures" / "sestica" / "tarvel_000.png").string());
    EXPECT_TRUE(linked.close());
    EXPECT_TRUE(fs::is_regular_file(base_ / "outside" / "dir" / "sestica" / "tarvel_000.png"));

    // No folder below: the file in the named one.
    OutputFile plain = svc::create_numbered_in("pictures", "", "mondel", "wav");
    EXPECT_EQ(plain.path(), "pictures/mondel_000.wav");
    EXPECT_TRUE(plain.close());
}

TEST_F(SafeFile, NumberedFileInANamedFolderRefusesALinkBelowItAndNamesTheFolder) {
    fs::create_directories("home/Pictures");
    // The link now sits below the named folder, in the part the program makes itself, so it is
    // refused where a link in the base would be followed.
    fs::create_symlink(base_ / "outside" / "dir", "home/Pictures/sestica");
    OutputFile f = svc::create_numbered_in("home/Pictures", "sestica", "tarvel", "png");
    EXPECT_FALSE(f.good());
    EXPECT_EQ(f.error(), "\"home/Pictures/sestica\" is a symbolic link");
    // When the folder cannot be used, path gives the folder and no file name, so a message can say
    // where the trouble lies.
    EXPECT_EQ(f.path(), "home/Pictures/sestica");
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(names(base_ / "outside" / "dir").empty());

    // A base that cannot be made: its path and the system's reason.
    put("file", "");
    // "file" is a regular file, so no folder can be made under it and the system answers ENOTDIR.
    OutputFile g = svc::create_numbered_in("file/Pictures", "sestica", "tarvel", "png");
    EXPECT_EQ(g.path(), "file/Pictures/sestica");
    EXPECT_EQ(g.error(), "Not a directory");
    // The user's folder may lie anywhere, but the part below it may not climb out with "..".
    OutputFile h = svc::create_numbered_in("home", "../x", "tarvel", "png");
    EXPECT_EQ(h.error(), "the path leaves the working folder");
}

// One refused open: what to set up, how to open, and the exact error expected.
struct Refusal {
    const char* name;
    // Both steps are functions because the cases are built when the tests are registered, before
    // SetUp has made the working folder. Run then, their relative paths would land elsewhere. An
    // empty plant means there is nothing to set up.
    std::function<void()> plant;
    std::function<OutputFile()> open;
    std::string error;
};

// GoogleTest finds this through the parameter's namespace and shows the case's name; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// SafeFile already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SafeFileRefuses : public SafeFile, public testing::WithParamInterface<Refusal> {};

// Each refusal opens nothing, writes nothing, and leaves `outside` as it was.
TEST_P(SafeFileRefuses, NamingWhy) {
    const Refusal& c = GetParam();
    // Calling an empty std::function throws, hence the test.
    if (c.plant) c.plant();
    OutputFile f = c.open();
    EXPECT_FALSE(f.good());
    EXPECT_EQ(f.error(), c.error);
    EXPECT_FALSE(f.write("x"));
    EXPECT_FALSE(f.close());
    EXPECT_EQ(slurp(base_ / "outside" / "file"), "theirs\n");
    EXPECT_TRUE(names(base_ / "outside" / "dir").empty());
    EXPECT_EQ(std::count_if(fs::directory_iterator("."), fs::directory_iterator(),
                            [](const fs::directory_entry& e) {
                                // rfind with position 0 can match only at the start of the name,
                                // so this counts names with that prefix.
                                return e.path().filename().string().rfind(".sestica-", 0) == 0;
                            }),
              0);
}

// Takes the target first, like create_symlink. Within this namespace it hides the POSIX link of
// unistd.h, which would make a hard link instead.
void link(const char* target, const char* name) { fs::create_symlink(target, name); }

// Each case's name becomes part of the test name and of its folder, so names must be unique and
// hold only letters, digits and underscores. The paths with a NUL byte are built with an explicit
// length, 6 and 3, since a plain literal would end at the NUL. In "a/../../x.png" one step down
// and two up end beside the working folder. Opening a FIFO for writing normally waits for a
// reader, so that case would hang if the open blocked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileRefuses,
    testing::Values(
        Refusal{"trace_link_at_the_end", [] { link("../outside/file", "t.txt"); }, [] { return svc::open_trace("t.txt"); },
                "\"t.txt\" is a symbolic link"},
        Refusal{"trace_link_on_the_way", [] { link("../outside/dir", "d"); }, [] { return svc::open_trace("d/t.txt"); },
                "\"d\" is a symbolic link"},
        Refusal{"trace_nul_byte", nullptr, [] { return svc::open_trace(std::string("t\0.txt", 6)); },
                "the path holds a NUL byte"},
        Refusal{"trace_a_folder", nullptr, [] { return svc::open_trace("."); }, "the path names a folder"},
        Refusal{"trace_fifo_with_no_reader", [] { mkfifo("t.fifo", 0644); }, [] { return svc::open_trace("t.fifo"); },
                "\"t.fifo\" is a FIFO with no reader"},
        Refusal{"snap_absolute", nullptr, [] { return svc::replace_in_folder("/tmp/x.png"); },
                "the path leaves the working folder"},
        Refusal{"snap_climbing_out", nullptr, [] { return svc::replace_in_folder("a/../../x.png"); },
                "the path leaves the working folder"},
        Refusal{"snap_link_at_the_end", [] { link("../outside/file", "shot.png"); },
                [] { return svc::replace_in_folder("shot.png"); }, "\"shot.png\" is a symbolic link"},
        Refusal{"snap_dangling_link", [] { link("../outside/new.png", "shot.png"); },
                [] { return svc::replace_in_folder("shot.png"); }, "\"shot.png\" is a symbolic link"},
        Refusal{"snap_link_on_the_way",
                [] {
                    // A real folder comes first and the link second, so the walk has to check each
                    // step and not just the first. The error stops at "a/b".
                    fs::create_directory("a");
                    link("../../outside/dir", "a/b");
                },
                [] { return svc::replace_in_folder("a/b/shot.png"); }, "\"a/b\" is a symbolic link"},
        Refusal{"snap_onto_a_folder", [] { fs::create_directory("shot.png"); },
                [] { return svc::replace_in_folder("shot.png"); }, "\"shot.png\" is not a regular file"},
        Refusal{"snap_missing_folder", nullptr, [] { return svc::replace_in_folder("none/shot.png"); },
                "No such file or directory"},
        Refusal{"snap_nul_byte", nullptr, [] { return svc::replace_in_folder(std::string("a\0b", 3)); },
                "the path holds a NUL byte"},
        Refusal{"numbered_folder_is_a_link", [] { link("../outside/dir", "capture"); },
                [] { return svc::create_numbered("capture", "tarvel", "png"); }, "\"capture\" is a symbolic link"},
        Refusal{"numbered_folder_is_a_file", [] { put("capture", ""); },
                [] { return svc::create_numbered("capture", "tarvel", "png"); }, "Not a directory"},
        Refusal{"numbered_folder_outside", nullptr, [] { return svc::create_numbered("../outside", "tarvel", "png"); },
                "the path leaves the working folder"},
        Refusal{"numbered_stem_with_a_slash", nullptr, [] { return svc::create_numbered("capture", "../x", "png"); },
                "bad file name \"../x\" \"png\""}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
