// End to end: the desktop's captures (Ctrl+F5) and recordings (Ctrl+F6)
// never write through a planted link nor over an existing name, and say
// where they went or why they could not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "wav_read.h"
#include "xsession.h"
#include "file_text.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::XServer;

using testing_support::slurp;

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Every entry under `folder`, links not followed: a link as its target, a
// file as its size and a hash of its bytes.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string name = e.path().lexically_relative(folder).string();
        fs::file_status s = e.symlink_status();
        if (fs::is_symlink(s))
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(s)) {
            std::string bytes = slurp(e.path());
            entries[name] = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                            std::to_string(std::hash<std::string>{}(bytes));
        } else
            entries[name] = "other";
    }
    return entries;
}

std::string shown(const std::map<std::string, std::string>& entries) {
    std::ostringstream out;
    for (const auto& [name, what] : entries) out << "  " << name << ": " << what << "\n";
    return out.str();
}

// A folder beside the program's own, outside its working folder.
fs::path outside_folder(const Program& p) {
    fs::path folder = fs::path(p.folder()).string() + "-outside";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The lines of `text` that hold `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// A program and the hot key that saves what it shows or sounds.
struct CaptureCase {
    const char* program;
    const char* extension;  // png: Ctrl+F5 once; wav: Ctrl+F6 to start, again to stop
};

void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.program << " ." << c.extension; }

class DesktopCaptureFile : public testing::TestWithParam<CaptureCase> {
protected:
    // Starts the program with the pointer out of its way and waits for its
    // window; the window, or 0.
    unsigned long start(const XServer& x) {
        unsigned long w = x.wait_for_window(GetParam().program);
        if (!w) return 0;
        pause_for(1.0);
        x.xdotool("windowfocus --sync " + std::to_string(w));
        pause_for(0.3);
        return w;
    }

    // Presses the case's hot key: a capture, or a recording of about a second.
    void capture(const XServer& x) {
        if (std::string(GetParam().extension) == "png") {
            x.xdotool("key ctrl+F5");
        } else {
            x.xdotool("key ctrl+F6");
            pause_for(1.0);
            x.xdotool("key ctrl+F6");
        }
        pause_for(1.0);
    }

    // Ends the program as a user does: any key for tarvel; mondel's 15
    // prompts answered, then Esc.
    void end(const XServer& x, Program& p) {
        if (std::string(GetParam().program) == "mondel")
            x.xdotool("key --delay 60 q 2 w 3 e r 5 t 6 y 7 u i z x Escape");
        else
            x.xdotool("key space");
        EXPECT_EQ(p.wait_exit(5), 0) << p.error_output();
    }

    std::string name(int number) const {
        char digits[8];
        std::snprintf(digits, sizeof digits, "_%03d.", number);
        return std::string(GetParam().program) + digits + GetParam().extension;
    }
};

TEST_P(DesktopCaptureFile, TakesTheFirstFreeNamePastPlantedLinksAndFiles) {
    const CaptureCase& c = GetParam();
    NEED_PROGRAM(c.program);
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 5 5");
    Program p(c.program, x);
    unsigned long w = start(x);
    ASSERT_NE(w, 0u) << p.error_output();

    // _000 a link to a file elsewhere, _001 a link to nothing, _002 a file.
    fs::path outside = outside_folder(p);
    write_file(outside / "precious.txt", "kept as it is\n");
    fs::path captures = p.captures();
    fs::create_directories(captures);
    fs::create_symlink(outside / "precious.txt", captures / name(0));
    fs::create_symlink(outside / "missing.txt", captures / name(1));
    write_file(captures / name(2), "an earlier capture\n");
    auto outside_before = listing(outside);
    auto planted = listing(captures);

    capture(x);
    std::string err = p.error_output();
    EXPECT_TRUE(p.running()) << err;

    fs::path saved = captures / name(3);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(saved))) << err << shown(listing(captures));
    std::string quoted = "\"" + (captures / name(3)).string() + "\"";
    if (std::string(c.extension) == "png") {
        EXPECT_EQ(lines_with(err, "picture saved to " + quoted).size(), 1u) << err;
        testing_support::Picture picture = testing_support::read_picture(saved.string());
        EXPECT_EQ(picture.width * 3, picture.height * 4);
        EXPECT_GT(desktop_test::box_of(picture, desktop_test::yellowish).count, 200) << "no clock in the picture";
    } else {
        EXPECT_EQ(lines_with(err, "recording the speaker to " + quoted).size(), 1u) << err;
        EXPECT_EQ(lines_with(err, "recording saved to " + quoted).size(), 1u) << err;
        testing_support::Wav wav = testing_support::read_wav(saved.string());
        EXPECT_GT(wav.rate, 8000);
        EXPECT_GT(double(wav.samples.size()) / std::max(wav.rate, 1), 0.5) << "about a second was recorded";
    }
    // Nothing elsewhere changed, nothing came into being but the new file.
    EXPECT_EQ(listing(outside), outside_before) << shown(listing(outside));
    auto after = listing(captures);
    after.erase(name(3));
    EXPECT_EQ(after, planted) << shown(after);
    end(x, p);
}

TEST_P(DesktopCaptureFile, ACaptureFolderThatIsALinkIsRefusedOnceAndTheRunGoesOn) {
    const CaptureCase& c = GetParam();
    NEED_PROGRAM(c.program);
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 5 5");
    Program p(c.program, x);
    unsigned long w = start(x);
    ASSERT_NE(w, 0u) << p.error_output();

    fs::path outside = outside_folder(p);
    write_file(outside / "precious.txt", "kept as it is\n");
    // The folder the program makes in the pictures folder: it follows no link.
    fs::create_directories(fs::path(p.captures()).parent_path());
    fs::create_directory_symlink(outside, p.captures());
    auto outside_before = listing(outside);

    // A second press of Ctrl+F6 would be a new try: one press, one message.
    if (std::string(c.extension) == "png")
        x.xdotool("key ctrl+F5");
    else
        x.xdotool("key ctrl+F6");
    pause_for(1.0);
    std::string err = p.error_output();
    EXPECT_TRUE(p.running()) << err;
    std::vector<std::string> said = lines_with(err, "cannot save");
    ASSERT_EQ(said.size(), 1u) << err;
    std::string folder = "\"" + p.captures() + "\"";
    EXPECT_EQ(said[0], std::string(c.program) + ": cannot save the " +
                           (std::string(c.extension) == "png" ? "picture" : "recording") + " in " + folder + ": " +
                           folder + " is a symbolic link")
        << err;
    EXPECT_EQ(listing(outside), outside_before) << shown(listing(outside));
    EXPECT_TRUE(fs::is_symlink(p.captures()));
    end(x, p);
    EXPECT_EQ(listing(outside), outside_before) << shown(listing(outside));
}

INSTANTIATE_TEST_SUITE_P(HotKeys, DesktopCaptureFile,
                         testing::Values(CaptureCase{"tarvel", "png"}, CaptureCase{"mondel", "wav"}),
                         [](const testing::TestParamInfo<CaptureCase>& i) {
                             return std::string(i.param.program) + "_" + i.param.extension;
                         });

}  // namespace
