// End to end: the desktop's videos. Ctrl+Shift+F6 twice in mondel while
// notes are played gives a WebM in the capture folder whose sound holds
// each note at its pitch, in time with the frame that shows its key
// pressed and as far apart as the trace has them, and whose pictures hold
// the window's Ctrl+F5 capture exactly; SESTICA_VIDEO records a whole
// session to its end; a video file that cannot be written ends the run
// before any window, as the other session files do.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "file_text.h"
#include "piano_run.h"
#include "scripted.h"
#include "video_read.h"
#include "wav_read.h"
#include "xsession.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::pause_for;
using desktop_test::Program;
using desktop_test::XServer;
using video_read::Rgb;

// The PNG at `path` as the video reader's pictures.
Rgb rgb_of(const std::string& path) {
    testing_support::Picture p = testing_support::read_picture(path);
    Rgb rgb{p.width, p.height, {}};
    for (const auto& px : p.pixels) rgb.bytes.insert(rgb.bytes.end(), px.begin(), px.end());
    return rgb;
}

// Whether some picture of the WebM at `path` is `wanted`, pixel for pixel.
bool holds_picture(const std::string& path, const Rgb& wanted) {
    bool found = false;
    video_read::each_webm_picture(path, [&](const Rgb& picture, double) { found = found || picture == wanted; });
    return found;
}

// mondel's prompts answered with the usual keys, as xdotool names them.
const char* const assignment_keys = "q 2 w 3 e r 5 t 6 y 7 u i z x";

TEST(DesktopVideo, MondelsVideoKeyHoldsTheNotesPlayedInTimeWithTheirKeysAndThePictureShown) {
    using namespace piano_test;
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, {"SESTICA_TRACE=trace.txt"});
    unsigned long w = x.wait_for_window("mondel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(0.5);
    x.xdotool("windowfocus --sync " + std::to_string(w));
    pause_for(0.3);
    x.xdotool(std::string("key --delay 60 ") + assignment_keys);
    pause_for(0.5);

    // The title says it, the file quoted as standard error quotes it.
    const std::string file = "\"~/Pictures/sestica/mondel_000.webm\"";
    x.xdotool("key ctrl+shift+F6");
    EXPECT_NE(x.wait_for_window("mondel - recording video to " + file, 5), 0u) << p.error_output();
    pause_for(0.3);
    const std::vector<const char*> play = {"q", "t", "i", "e"};
    const std::vector<int> notes = {C, G, C2, E};
    for (const char* key : play) {
        x.xdotool(std::string("key ") + key);
        pause_for(0.45);
    }
    x.xdotool("key ctrl+F5");
    pause_for(0.4);
    x.xdotool("key ctrl+shift+F6");
    EXPECT_NE(x.wait_for_window("mondel - video saved to " + file, 5), 0u) << p.error_output();
    x.xdotool("key Escape");
    ASSERT_EQ(p.wait_exit(10), 0) << p.error_output();

    const std::string video = p.capture("mondel_000.webm");
    ASSERT_TRUE(fs::exists(video)) << p.error_output();
    video_read::Webm webm = video_read::read_webm(video);
    ASSERT_EQ(webm.error, "");
    EXPECT_EQ(webm.video_codec, "vp9");
    EXPECT_EQ(webm.audio_codec, "opus");
    EXPECT_EQ(webm.width, 1280);
    EXPECT_EQ(webm.height, 960);
    EXPECT_NEAR(webm.duration, 0.3 + 4 * 0.45 + 0.4, 0.4) << "from the first press of the key to the second";

    // The tones the trace has, in order: those played while recording.
    std::vector<testing_support::TraceLine> tones;
    for (const auto& line : testing_support::trace_lines(testing_support::slurp(p.folder() + "/trace.txt")))
        if (line.event.rfind("tone ", 0) == 0) tones.push_back(line);
    ASSERT_EQ(tones.size(), play.size());

    // The first frame after the start of each note that shows its key pressed.
    std::vector<double> key_frame(play.size(), -1);
    std::size_t next = 0;
    video_read::each_webm_picture(video, [&](const Rgb& picture, double t) {
        if (next < play.size() && keyboard_mismatches(video_read::mode12_of(picture), notes[next]).empty())
            key_frame[next++] = t;
    });
    ASSERT_EQ(webm.audio_rate, 48000);
    std::vector<std::int16_t> samples = video_read::as_samples(webm.audio, false);
    // Opus rings a few milliseconds past a tone's release ramp, wherever its
    // frames cut a live tone's end: a gap of less than 400 samples (8 ms)
    // inside a stretch is that ring, not another sound.
    auto heard = testing_support::soundings(video_read::as_samples(webm.audio, true), 400);
    ASSERT_EQ(heard.size(), play.size()) << "one stretch of sound for each note, nothing else";
    double first_onset = webm.audio_start + double(heard[0].begin) / 48000;
    for (std::size_t i = 0; i < play.size(); ++i) {
        int hz = pitch(notes[i], 3);
        SCOPED_TRACE("note " + std::to_string(i) + ", " + std::to_string(hz) + " Hz");
        ASSERT_GE(key_frame[i], 0) << "no frame shows the key pressed";
        double onset = webm.audio_start + double(heard[i].begin) / 48000;
        // Picture and sound on one timeline: the key's frame at its tone's
        // slot, or the next when a loaded machine shows it a slot late; the
        // tones as far apart as the trace has them, but for where Opus's
        // frames cut a live tone's first ramp (a scripted run's fall alike
        // each time; a live run's anywhere): a few milliseconds.
        EXPECT_NEAR(onset, key_frame[i], 2.0 / 60 + 0.002);
        EXPECT_NEAR(onset - first_onset, tones[i].time - tones[0].time, 0.005);
        // At its pitch: Opus's ringing at a live tone's edges, wherever they
        // fall in its frames, leaves zero crossings unreliable, not the peak.
        EXPECT_NEAR(testing_support::spectrum_peak_hz(samples, heard[i], 48000, hz / 1.4, hz * 1.4), hz,
                    std::max(2.0, hz * 0.003));
    }

    // The window's capture while the video ran is one of its pictures.
    Rgb captured = rgb_of(p.capture("mondel_000.png"));
    ASSERT_EQ(captured.width, 1280);
    EXPECT_TRUE(holds_picture(video, captured)) << "the Ctrl+F5 capture, lossless";
    EXPECT_NE(p.error_output().find("mondel: video saved to \"" + video + "\""), std::string::npos)
        << p.error_output();
}

TEST(DesktopVideo, SessionVideoRunsFromTheStartToTheEndWithTheWindowsPictures) {
    NEED_PROGRAM("tarvel");
    XServer x;
    NEED_SERVER(x);
    x.xdotool("mousemove 512 384");
    Program p("tarvel", x, {"SESTICA_VIDEO=session.webm", "SESTICA_TRACE=trace.txt"});
    unsigned long w = x.wait_for_window("tarvel");
    ASSERT_NE(w, 0u) << p.error_output();
    pause_for(1.5);
    x.xdotool("windowfocus --sync " + std::to_string(w));
    x.xdotool("key ctrl+F5");
    pause_for(0.5);
    x.xdotool("key a");
    ASSERT_EQ(p.wait_exit(10), 0) << p.error_output();

    auto trace = testing_support::trace_lines(testing_support::slurp(p.folder() + "/trace.txt"));
    ASSERT_FALSE(trace.empty());
    video_read::Webm webm = video_read::read_webm(p.folder() + "/session.webm");
    ASSERT_EQ(webm.error, "");
    EXPECT_EQ(webm.video_codec, "vp9");
    EXPECT_EQ(webm.width, 1280);
    ASSERT_FALSE(webm.frame_times.empty());
    EXPECT_EQ(webm.frame_times.front(), 0.0);
    EXPECT_NEAR(webm.duration, trace.back().time, 0.05) << "the session to its end";
    EXPECT_TRUE(holds_picture(p.folder() + "/session.webm", rgb_of(p.capture("tarvel_000.png"))));
}

// A session video the run cannot write is said before any window opens.
struct RefusedVideo {
    std::vector<std::string> environment;
    std::string line;
};

std::string refused_name(const testing::TestParamInfo<RefusedVideo>& i) {
    static const char* const names[] = {"no_folder", "no_kind", "the_sounds_file"};
    return names[i.index];
}

class DesktopVideoRefused : public testing::TestWithParam<RefusedVideo> {};

TEST_P(DesktopVideoRefused, EndsTheRunBeforeAnyWindow) {
    NEED_PROGRAM("mondel");
    XServer x;
    NEED_SERVER(x);
    Program p("mondel", x, GetParam().environment);
    EXPECT_EQ(p.wait_exit(10), 1);
    EXPECT_EQ(p.error_output(), GetParam().line);
    EXPECT_FALSE(x.window_exists("mondel"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopVideoRefused,
    testing::Values(
        RefusedVideo{{"SESTICA_VIDEO=nowhere/v.webm"},
                     "mondel: cannot write the video \"nowhere/v.webm\": No such file or directory\n"},
        RefusedVideo{{"SESTICA_VIDEO=v.mp4"},
                     "mondel: cannot write the video \"v.mp4\": a video's name ends in .webm (VP9 and Opus) or .png "
                     "(an animated PNG), or has no ending\n"},
        RefusedVideo{{"SESTICA_WAV=same", "SESTICA_VIDEO=same"},
                     "mondel: cannot write the video \"same\": it is the same file as the sound file \"same\"\n"}),
    refused_name);

}  // namespace
