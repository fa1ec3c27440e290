// The desktop's choices made without devices: where captures go, from the
// environment and xdg-user-dirs' file, that file read without waiting, and
// whether a graphics card's device is there to be asked about.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "desktop/capture_folder.h"
#include "desktop/outside_file.h"
#include "desktop/renderer_probe.h"

namespace {

namespace fs = std::filesystem;
using svc::desktop::CaptureFolder;

// The maps stand in for the process environment and the disk, so a case runs without touching
// either. What a map lacks is an unset variable or a file with no text.
struct FolderCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> files;
    std::string base, folder;
    // Left out by most cases, which then expect an empty complaint: the comparison in the test
    // makes an unexpected one fail.
    std::string complaint = {};
};

// GoogleTest finds this overload by the argument's type and prints the case's name when a test
// fails; otherwise it would dump the struct's raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class DesktopCaptureFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(DesktopCaptureFolder, IsWhereTheUserLooks) {
    const FolderCase& c = GetParam();
    // Null means not set, while a variable set to nothing comes back as "", just as with getenv;
    // variable_empty_is_not_set depends on that difference. The pointer refers to a string inside
    // the case, which outlives the call.
    auto lookup = [&](const char* name) -> const char* {
        auto it = c.environment.find(name);
        return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    // A missing file reads as empty text, the same answer read_outside_file gives for one, so
    // no_user_dirs needs no special handling.
    auto read = [&](const std::string& path) {
        auto it = c.files.find(path);
        return it == c.files.end() ? std::string() : it->second;
    };
    // "/work" plays the working folder. A relative variable is joined to it ("capture" gives
    // "/work/capture"), and it becomes the base when HOME is unset or not absolute.
    CaptureFolder f = svc::desktop::capture_folder(lookup, read, "/work");
    EXPECT_EQ(f.base, c.base);
    EXPECT_EQ(f.folder, c.folder);
    EXPECT_EQ(f.complaint, c.complaint);
}

// Where the file is looked for when XDG_CONFIG_HOME is unset: .config under HOME, here
// "/home/ana".
const std::string user_dirs = "/home/ana/.config/user-dirs.dirs";

// A folder named by the variable is used as it is, with an empty subfolder; a pictures folder gets
// "sestica" below it. Trailing slashes are dropped, so "/tmp/shots/" gives "/tmp/shots". In
// quoted_characters the escaped \$pics stays a literal "$pics", while the unescaped $HOME is
// replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopCaptureFolder,
    testing::Values(
        FolderCase{"pictures_folder_of_user_dirs",
                   {{"HOME", "/home/ana"}},
                   {{user_dirs, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Radna površina\"\n"
                                "XDG_PICTURES_DIR=\"$HOME/Slike\"\n"}},
                   "/home/ana/Slike",
                   "sestica"},
        FolderCase{"pictures_folder_elsewhere", {{"HOME", "/home/ana"}},
                   {{user_dirs, "XDG_PICTURES_DIR=\"/srv/photos/ana/\"\n"}}, "/srv/photos/ana", "sestica"},
        FolderCase{"quoted_characters", {{"HOME", "/home/ana"}},
                   {{user_dirs, "  XDG_PICTURES_DIR=\"$HOME/My \\\"best\\\" \\$pics\"\n"}},
                   "/home/ana/My \"best\" $pics", "sestica"},
        FolderCase{"config_home_of_its_own", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}},
                   {{"/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"},
                    {user_dirs, "XDG_PICTURES_DIR=\"$HOME/Slike\"\n"}},
                   "/home/ana/Bilder", "sestica"},
        FolderCase{"no_user_dirs", {{"HOME", "/home/ana/"}}, {}, "/home/ana/Pictures", "sestica"},
        FolderCase{"user_dirs_without_pictures", {{"HOME", "/home/ana"}},
                   {{user_dirs, "XDG_MUSIC_DIR=\"$HOME/Music\"\n"}}, "/home/ana/Pictures", "sestica"},
        FolderCase{"pictures_turned_off", {{"HOME", "/home/ana"}}, {{user_dirs, "XDG_PICTURES_DIR=\"$HOME/\"\n"}},
                   "/home/ana", "sestica"},
        FolderCase{"variable_absolute",
                   {{"HOME", "/home/ana"}, {"SESTICA_CAPTURE_DIR", "/tmp/shots/"}},
                   {{user_dirs, "XDG_PICTURES_DIR=\"$HOME/Slike\"\n"}},
                   "/tmp/shots",
                   ""},
        FolderCase{"variable_relative", {{"HOME", "/home/ana"}, {"SESTICA_CAPTURE_DIR", "capture"}}, {},
                   "/work/capture", ""},
        FolderCase{"variable_empty_is_not_set", {{"HOME", "/home/ana"}, {"SESTICA_CAPTURE_DIR", ""}}, {},
                   "/home/ana/Pictures", "sestica",
                   R"(SESTICA_CAPTURE_DIR "" is not the name of a folder; using "/home/ana/Pictures/sestica")"},
        FolderCase{"no_home", {}, {}, "/work", "capture"},
        FolderCase{"home_not_absolute", {{"HOME", "ana"}}, {}, "/work", "capture"}),
    [](const testing::TestParamInfo<FolderCase>& i) { return std::string(i.param.name); });

TEST(DesktopCaptureFolderNames, PathJoinsAndTheHomeShowsAsATilde) {
    EXPECT_EQ((CaptureFolder{"/home/ana/Pictures", "sestica", {}}.path()), "/home/ana/Pictures/sestica");
    // An empty folder adds no trailing slash.
    EXPECT_EQ((CaptureFolder{"/tmp/shots", "", {}}.path()), "/tmp/shots");
    EXPECT_EQ(svc::desktop::home_shown("/home/ana/Pictures/sestica/tarvel_000.png", "/home/ana"),
              "~/Pictures/sestica/tarvel_000.png");
    // A slash at the end of the home makes no difference, and the home itself becomes a bare
    // tilde.
    EXPECT_EQ(svc::desktop::home_shown("/home/ana", "/home/ana/"), "~");
    // The match must end at a whole path component: "/home/ana" is a prefix of "/home/anabel" as
    // text, but not its parent.
    EXPECT_EQ(svc::desktop::home_shown("/home/anabel/x.png", "/home/ana"), "/home/anabel/x.png");
    EXPECT_EQ(svc::desktop::home_shown("/tmp/x.png", ""), "/tmp/x.png");
    // With "/" as home every absolute path would match, so the path is shown unchanged.
    EXPECT_EQ(svc::desktop::home_shown("/x.png", "/"), "/x.png");
}

// A file from outside (user-dirs.dirs) is read without waiting: its text
// when it is a regular file, else nothing, with one line on standard error
// for a path that names something else; a missing file is no news.
struct OutsideFileCase {
    const char* name;
    // Makes what the path names; the text expected back, at most 8 bytes.
    std::function<void(const fs::path& path)> make;
    std::string text;
    bool said;
};

void PrintTo(const OutsideFileCase& c, std::ostream* out) { *out << c.name; }

class DesktopOutsideFile : public testing::TestWithParam<OutsideFileCase> {};

TEST_P(DesktopOutsideFile, IsReadWithoutWaitingOrLeftUnreadAndSaid) {
    const OutsideFileCase& c = GetParam();
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("outside-" + std::string(c.name));
    // Clears what an interrupted run left behind: mkfifo and create_symlink fail when the name
    // already exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path path = folder / "user-dirs.dirs";
    c.make(path);
    // Capturing starts after the path is made, so the comparison sees only what the read itself
    // writes.
    testing::internal::CaptureStderr();
    // The limit of 8 cuts the ten bytes "0123456789" to "01234567"; "XDG=1\n" has six and comes
    // back whole.
    std::string text = svc::desktop::read_outside_file("tarvel", path.string(), 8);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, c.text);
    // The whole output is compared, so a second line or a message for a missing file fails too.
    EXPECT_EQ(err, c.said ? "tarvel: \"" + path.string() + "\" is not a regular file; left unread\n" : "");
    fs::remove_all(folder);
}

// The fifo has no writer, so a plain blocking open for reading would hang there, and /dev/zero
// never reaches an end. Links are judged by what they lead to: one to a regular file is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopOutsideFile,
    testing::Values(
        OutsideFileCase{"regular", [](const fs::path& p) { std::ofstream(p) << "XDG=1\n"; }, "XDG=1\n", false},
        OutsideFileCase{"longer_than_the_limit", [](const fs::path& p) { std::ofstream(p) << "0123456789"; },
                        "01234567", false},
        OutsideFileCase{"missing", [](const fs::path&) {}, "", false},
        OutsideFileCase{"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "", true},
        OutsideFileCase{"folder", [](const fs::path& p) { fs::create_directory(p); }, "", true},
        OutsideFileCase{"link_to_a_device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "", true},
        OutsideFileCase{"link_to_a_file",
                        [](const fs::path& p) {
                            std::ofstream(p.string() + ".real") << "XDG=2\n";
                            // A relative target is resolved from the link's own folder, so the
                            // bare file name is enough.
                            fs::create_symlink(p.filename().string() + ".real", p);
                        },
                        "XDG=2\n", false}),
    [](const testing::TestParamInfo<OutsideFileCase>& i) { return std::string(i.param.name); });

// Only a card's or a render node's device, or NVIDIA's, is a graphics
// card to ask about; a folder of links to them alone is none.
struct DeviceCase {
    const char* name;
    // Paths below the made-up device folder, subfolders included.
    std::vector<std::string> files;
    bool card;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DesktopGraphicsDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(DesktopGraphicsDevice, IsFoundByItsDeviceNode) {
    const DeviceCase& c = GetParam();
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path dev = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("dev-" + std::string(c.name));
    fs::remove_all(dev);
    fs::create_directories(dev);
    for (const std::string& f : c.files) {
        // "dri/card0" needs its "dri" folder first; for "null" the parent is already there and
        // nothing happens.
        fs::create_directories((dev / f).parent_path());
        // Opening the stream is what creates the file. These are ordinary empty files, so a
        // positive case can only be recognised by its name and place.
        std::ofstream(dev / f) << "";
    }
    EXPECT_EQ(svc::desktop::graphics_device_in(dev.c_str()), c.card);
    fs::remove_all(dev);
}

// In dri_links_only the "dri" folder exists but holds just "by-path", so the folder's presence
// alone must not count. The nvidia case has no "dri" at all and still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopGraphicsDevice,
    testing::Values(DeviceCase{"none", {"null", "tty0"}, false},
                    DeviceCase{"dri_links_only", {"dri/by-path/pci-0000:00:02.0-card"}, false},
                    DeviceCase{"render_node", {"dri/renderD128"}, true}, DeviceCase{"card", {"dri/card0"}, true},
                    DeviceCase{"nvidia", {"nvidia0", "nvidiactl"}, true}),
    [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

}  // namespace
