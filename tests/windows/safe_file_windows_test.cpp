// The files' rules with Windows' calls, run as a Windows program: numbered
// files never overwrite, a snap is written beside its name and put in
// place, no output is another's file nor the script (under any of the
// names Windows gives one file), a cut file is kept, paths that leave the
// working folder or name a stream or a device are refused, and a link or a
// junction on the way is never written through.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/safe_file.h"
#include "scripted/script_reader.h"

namespace {

namespace fs = std::filesystem;

// Each test in a fresh folder of its own, made the working folder.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TEST_TMPDIR");
        root_ = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                ("files-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        previous_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    fs::path root_, previous_;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WindowsFiles, NumberedFilesTakeTheFirstFreeNumberAndNeverOverwrite) {
    fs::create_directories("capture");
    put("capture/tarvel_000.png", "older");
    svc::OutputFile f = svc::create_numbered("capture", "tarvel", "png");
    ASSERT_TRUE(f.good()) << f.error();
    EXPECT_EQ(f.path(), "capture\\tarvel_001.png");
    ASSERT_TRUE(f.write("newer"));
    ASSERT_TRUE(f.close()) << f.error();
    EXPECT_EQ(read("capture/tarvel_000.png"), "older");
    EXPECT_EQ(read("capture/tarvel_001.png"), "newer");
}

TEST_F(WindowsFiles, ANumberedFileInAFolderTheSystemNamesMakesItsFolders) {
    std::string base = (root_ / "Pictures" / "deep").string();
    svc::OutputFile f = svc::create_numbered_in(base, "sestica", "quimbo", "png");
    ASSERT_TRUE(f.good()) << f.error();
    ASSERT_TRUE(f.write("png"));
    ASSERT_TRUE(f.close()) << f.error();
    EXPECT_EQ(read(root_ / "Pictures" / "deep" / "sestica" / "quimbo_000.png"), "png");
}

TEST_F(WindowsFiles, AFailedNumberedFileIsTakenAway) {
    svc::OutputFile f = svc::create_numbered("capture", "lufrin", "wav");
    ASSERT_TRUE(f.good()) << f.error();
    f.write("part");
    f.fail("the picture would not encode");
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(names_in("capture").empty());
}

TEST_F(WindowsFiles, ASnapIsWrittenBesideItsNameAndPutInPlace) {
    put("snap.png", "old picture");
    svc::OutputFile f = svc::replace_in_folder("snap.png");
    ASSERT_TRUE(f.good()) << f.error();
    ASSERT_TRUE(f.write("new picture"));
    ASSERT_TRUE(f.sync());
    // Until the close the old picture is still the one at its name.
    EXPECT_EQ(read("snap.png"), "old picture");
    EXPECT_EQ(names_in(".").size(), 2u);
    ASSERT_TRUE(f.close()) << f.error();
    EXPECT_EQ(read("snap.png"), "new picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"snap.png"});
}

TEST_F(WindowsFiles, AFailedSnapLeavesTheOlderFileAsItWasAndNoTemporary) {
    put("snap.png", "old picture");
    svc::OutputFile f = svc::replace_in_folder("snap.png");
    ASSERT_TRUE(f.good()) << f.error();
    f.write("half a picture");
    f.fail("no memory for the picture");
    EXPECT_FALSE(f.close());
    EXPECT_EQ(read("snap.png"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"snap.png"});
}

struct RefusedSnap {
    const char* path;
    const char* why;  // a part of the message
};

void PrintTo(const RefusedSnap& c, std::ostream* os) { *os << c.path; }

class RefusedSnaps : public WindowsFiles, public ::testing::WithParamInterface<RefusedSnap> {};

TEST_P(RefusedSnaps, AreRefusedBeforeAnythingIsWritten) {
    fs::create_directories("pics");
    put("pics/a.png", "kept");
    svc::OutputFile f = svc::replace_in_folder(GetParam().path);
    EXPECT_FALSE(f.good());
    EXPECT_NE(f.error().find(GetParam().why), std::string::npos) << f.error();
    EXPECT_EQ(read("pics/a.png"), "kept");
    EXPECT_EQ(names_in("pics"), std::vector<std::string>{"a.png"});
}

INSTANTIATE_TEST_SUITE_P(WindowsPaths, RefusedSnaps,
                         ::testing::Values(RefusedSnap{"..\\out.png", "leaves the working folder"},
                                           RefusedSnap{"pics/../../out.png", "leaves the working folder"},
                                           RefusedSnap{"C:\\out.png", "leaves the working folder"},
                                           RefusedSnap{"C:out.png", "leaves the working folder"},
                                           RefusedSnap{"\\out.png", "leaves the working folder"},
                                           RefusedSnap{"\\\\server\\share\\out.png", "leaves the working folder"},
                                           RefusedSnap{"pics/a.png:hidden", "stream"},
                                           RefusedSnap{"pics/nul.png", "device"},
                                           RefusedSnap{"COM1", "device"},
                                           RefusedSnap{"pics", "not a regular file"},
                                           RefusedSnap{"pics\\", "names a folder"},
                                           RefusedSnap{"missing/a.png", ""}));

TEST_F(WindowsFiles, NumberedNamesThatAreDevicesOrStreamsAreRefused) {
    for (const char* stem : {"nul", "a:b", "x\\y"}) {
        svc::OutputFile f = svc::create_numbered("capture", stem, "png");
        EXPECT_FALSE(f.good()) << stem;
        EXPECT_NE(f.error().find("bad file name"), std::string::npos) << f.error();
    }
}

// Windows gives one file many names: letter case, a trailing dot, another
// folder's way to it. The claim is on the file, by its volume and index.
TEST_F(WindowsFiles, NoOutputIsAnotherOutputsFileUnderAnyOfItsNames) {
    fs::create_directories("sub");
    svc::OutputFile trace = svc::open_trace("sub/t.txt");
    ASSERT_TRUE(trace.good()) << trace.error();
    ASSERT_TRUE(trace.write("the trace"));
    ASSERT_TRUE(trace.sync());
    for (const std::string& other :
         {std::string("sub/T.TXT"), std::string("sub\\t.txt"), std::string("sub/../sub/t.txt"), (root_ / "sub" / "t.txt").string()}) {
        svc::OutputFile sound = svc::open_trace(other, "the sound file");
        EXPECT_FALSE(sound.good()) << other;
        EXPECT_NE(sound.error().find("it is the same file as the trace"), std::string::npos) << sound.error();
    }
    svc::OutputFile snap = svc::replace_in_folder("sub/T.txt");
    EXPECT_NE(snap.error().find("it is the same file as the trace"), std::string::npos) << snap.error();
    ASSERT_TRUE(trace.close());
    EXPECT_EQ(read("sub/t.txt"), "the trace");
}

TEST_F(WindowsFiles, ATraceIsEmptiedOnlyOnceItIsKnownToBeFree) {
    put("t.txt", "an older trace");
    svc::OutputFile trace = svc::open_trace("t.txt");
    ASSERT_TRUE(trace.good()) << trace.error();
    EXPECT_EQ(read("t.txt"), "");
    ASSERT_TRUE(trace.write("0.000 mode 9\n"));
    ASSERT_TRUE(trace.close());
    // Bytes as written: no line end turned into CR LF.
    EXPECT_EQ(read("t.txt"), "0.000 mode 9\n");
}

TEST_F(WindowsFiles, AWriteAtAnOffsetLeavesTheNextWriteAtTheEnd) {
    svc::OutputFile f = svc::open_trace("w.bin");
    ASSERT_TRUE(f.write("aaaa"));
    ASSERT_TRUE(f.write_at(0, "B"));
    ASSERT_TRUE(f.write("cc"));
    ASSERT_TRUE(f.close());
    EXPECT_EQ(read("w.bin"), "Baaacc");
}

TEST_F(WindowsFiles, ACutFileIsKeptWithItsHeaderAndLength) {
    svc::OutputFile f = svc::create_numbered("capture", "mondel", "wav");
    ASSERT_TRUE(f.good()) << f.error();
    ASSERT_TRUE(f.write(std::string(1000, 'x')));
    ASSERT_TRUE(f.sync());
    f.fail("no room left on the disk");
    ASSERT_TRUE(f.keep_cut("HDR", 500));
    EXPECT_FALSE(f.close());
    std::string kept = read("capture/mondel_000.wav");
    ASSERT_EQ(kept.size(), 500u);
    EXPECT_EQ(kept.substr(0, 3), "HDR");
    EXPECT_EQ(kept.substr(3), std::string(497, 'x'));
}

TEST_F(WindowsFiles, TheScriptIsReadAsBytes) {
    // A CR LF and a Ctrl+Z stay as they are: text mode would change both.
    put("s.script", std::string("at 1 key a\r\nat 2 key b\n\x1a" "at 3 key c\n"));
    EXPECT_EQ(svc::read_script_file("s.script"), std::string("at 1 key a\r\nat 2 key b\n\x1a" "at 3 key c\n"));
    fs::create_directories("folder.script");
    try {
        svc::read_script_file("folder.script");
        ADD_FAILURE() << "a folder was read as a script";
    } catch (const svc::ScriptError& e) {
        EXPECT_NE(e.message.find("folder"), std::string::npos) << e.message;
    }
}

// A link made by Windows' own calls: a symbolic link (as an unprivileged
// user may make one in developer mode) or, where that is not allowed, a
// junction. Empty when this system keeps neither.
std::string make_link(const fs::path& link, const fs::path& target) {
    if (CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        (GetFileAttributesW(link.wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) &&
        GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES)
        return "symbolic link";
    RemoveDirectoryW(link.wstring().c_str());
    if (!CreateDirectoryW(link.wstring().c_str(), nullptr)) return {};
    HANDLE h = CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    // A mount point's reparse data: the target as the system names it, then
    // as it prints it.
    std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring(), print = fs::absolute(target).wstring();
    std::vector<char> buffer(sizeof(DWORD) + 2 * sizeof(WORD) + 4 * sizeof(WORD) +
                             (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    auto* words = reinterpret_cast<WORD*>(buffer.data() + sizeof(DWORD));
    *reinterpret_cast<DWORD*>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    words[0] = WORD(buffer.size() - 8);
    words[1] = 0;
    words[2] = 0;
    words[3] = WORD(substitute.size() * sizeof(wchar_t));
    words[4] = WORD((substitute.size() + 1) * sizeof(wchar_t));
    words[5] = WORD(print.size() * sizeof(wchar_t));
    auto* path = reinterpret_cast<wchar_t*>(&words[6]);
    std::copy(substitute.begin(), substitute.end(), path);
    std::copy(print.begin(), print.end(), path + substitute.size() + 1);
    DWORD returned = 0;
    bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0, &returned,
                                nullptr);
    CloseHandle(h);
    if (made && (GetFileAttributesW(link.wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) return "junction";
    RemoveDirectoryW(link.wstring().c_str());
    return {};
}

TEST_F(WindowsFiles, NothingIsWrittenThroughALinkOrJunction) {
    fs::create_directories("elsewhere");
    std::string kind = make_link("linked", "elsewhere");
    if (kind.empty())
        GTEST_SKIP() << "this system keeps no symbolic link or junction of its own (Wine 8 makes none and shows "
                        "the host's links as the folders they lead to)";
    EXPECT_FALSE(svc::replace_in_folder("linked/snap.png").good()) << kind;
    EXPECT_FALSE(svc::create_numbered("linked", "tarvel", "png").good()) << kind;
    EXPECT_FALSE(svc::create_numbered_in(root_.string(), "linked", "tarvel", "png").good()) << kind;
    svc::OutputFile trace = svc::open_trace("linked/t.txt");
    EXPECT_FALSE(trace.good()) << kind;
    EXPECT_NE(trace.error().find("symbolic link or junction"), std::string::npos) << trace.error();
    EXPECT_TRUE(names_in("elsewhere").empty());
}

// The script's claim lasts the run (the process), as the script is read
// for all of it: this test comes last, so that no later file of another
// test that the system gives the script's freed index is taken for it.
TEST_F(WindowsFiles, TheScriptIsNoOutput) {
    put("run.script", "at 1 key a\n");
    svc::claim_input("run.script", "the script");
    svc::OutputFile trace = svc::open_trace("RUN.SCRIPT");
    EXPECT_FALSE(trace.good());
    EXPECT_NE(trace.error().find("it is the same file as the script"), std::string::npos) << trace.error();
    EXPECT_EQ(read("run.script"), "at 1 key a\n");
    // A device is no one's: two outputs may both be NUL.
    svc::OutputFile one = svc::open_trace("NUL"), two = svc::open_trace("nul", "the sound file");
    EXPECT_TRUE(one.good() && two.good()) << one.error() << two.error();
}

}  // namespace
