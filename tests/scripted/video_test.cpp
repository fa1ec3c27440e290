// Scripted runs with SESTICA_VIDEO, read back: tarvel's WebM is lossless
// VP9 at the capture size for the run's length, each picture the capture
// of the snap at its time; mondel's sound holds each note at its pitch, in
// time with the frame that shows its key pressed; serpak's animated PNG
// has delays that add up to the run and each frame the colour the trace
// wrote; and the same script gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kit/capture.h"
#include "piano_run.h"
#include "scripted.h"
#include "video_read.h"
#include "wav_read.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using video_read::as_samples;
using video_read::mode12_of;
using video_read::Rgb;

struct VideoRun {
    RunResult run;
    std::string video;  // the video file's path
};

// Runs `program` on `script` in a fresh folder with SESTICA_VIDEO = `video`.
VideoRun run_with_video(const std::string& program, const std::string& script, const std::string& name,
                        const std::string& video) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("sestica-video-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "run.script") << script;
    testing_support::RunSetup setup;
    setup.environment = {"SESTICA_VIDEO=" + video};
    return {testing_support::run_in_folder(program, folder.string(), setup), (folder / video).string()};
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The capture picture of a snap, as the picture tool makes it.
Rgb capture_of(const std::string& snap) {
    std::string out = snap + ".capture.png";
    std::string command = std::string("'") + SESTICA_PICTURE_TOOL + "' capture '" + snap + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    testing_support::Picture p = testing_support::read_picture(out);
    Rgb rgb{p.width, p.height, {}};
    for (const auto& px : p.pixels) rgb.bytes.insert(rgb.bytes.end(), px.begin(), px.end());
    return rgb;
}

// The time of the trace's last line: the run's end.
double run_end(const RunResult& r) { return r.trace.empty() ? -1 : r.trace.back().time; }

TEST(VideoWebm, TarvelIsLosslessVp9AtTheCaptureSizeEachPictureTheSnapsCapture) {
    // At 1 s, and halfway through a display slot near the start and the end.
    const std::vector<double> snaps = {30.5 / 60, 1.0, 150.5 / 60};
    std::string script = "clock 2026-03-05 10:09:58.00\n";
    for (std::size_t i = 0; i < snaps.size(); ++i)
        script += "at " + std::to_string(snaps[i]) + " snap snap" + std::to_string(i) + ".png\n";
    script += "at 3 stop\n";
    VideoRun v = run_with_video("tarvel", script, "tarvel-webm", "run.webm");
    ASSERT_EQ(v.run.status, 0) << v.run.error_output;

    video_read::Webm w = video_read::read_webm(v.video);
    ASSERT_EQ(w.error, "");
    EXPECT_NE(w.container.find("webm"), std::string::npos) << w.container;
    EXPECT_EQ(w.video_codec, "vp9");
    EXPECT_EQ(w.width, svc::capture_width);
    EXPECT_EQ(w.height, svc::capture_height);
    EXPECT_EQ(w.pixel_format, "gbrp") << "RGB planes, 4:4:4";
    EXPECT_EQ(w.profile, 1);
    EXPECT_EQ(w.audio_codec, "opus");
    EXPECT_EQ(w.audio_rate, 48000);
    EXPECT_EQ(w.audio_channels, 1);
    // 3 s: the container's duration holds Opus's codec delay (6.5 ms) that
    // a player skips; the sound decoded is the run's 3 s to the sample.
    EXPECT_NEAR(w.duration, 3.0, 0.01);
    EXPECT_EQ(w.audio_start, 0);
    EXPECT_EQ(w.audio.size(), 3u * 48000);
    ASSERT_FALSE(w.frame_times.empty());
    EXPECT_EQ(w.frame_times.front(), 0);
    EXPECT_TRUE(w.key_frames.front());
    for (std::size_t i = 1; i < w.frame_times.size(); ++i) {
        EXPECT_GT(w.frame_times[i], w.frame_times[i - 1]);
        EXPECT_LT(w.frame_times[i], 3.0);
    }
    // The clock draws a frame or two each tick of 18.2 a second, never
    // one for each of the display's 60 slots: the rest cost nothing.
    EXPECT_GT(w.frame_times.size(), 3 * 18u);
    EXPECT_LT(w.frame_times.size(), 3 * 40u);

    for (std::size_t i = 0; i < snaps.size(); ++i) {
        SCOPED_TRACE("the picture at " + std::to_string(snaps[i]) + " s");
        // A snap is taken as time reaches its moment, before a frame shown
        // at that very moment: these times have none.
        for (double t : w.frame_times) ASSERT_GT(std::fabs(t - snaps[i]), 0.0005);
        Rgb shown = video_read::webm_picture_at(v.video, snaps[i]);
        Rgb captured = capture_of(v.run.folder + "/snap" + std::to_string(i) + ".png");
        ASSERT_EQ(shown.width, captured.width);
        ASSERT_EQ(shown.height, captured.height);
        std::size_t differing = 0;
        for (std::size_t b = 0; b < shown.bytes.size(); ++b) differing += shown.bytes[b] != captured.bytes[b];
        EXPECT_EQ(differing, 0u) << "lossless: the capture picture exactly";
    }
}

TEST(VideoWebm, MondelsNotesSoundAtTheirPitchWithTheFrameShowingTheirKey) {
    using namespace piano_test;
    const Keys play = {"q", "t", "i", "e"};
    const std::vector<int> notes = {C, G, C2, E};
    const double first = 1.0, spacing = 0.5;
    VideoRun v = run_with_video("mondel", piano_script(usual_assignment(), play, first, spacing), "mondel-webm",
                                "piano.webm");
    ASSERT_EQ(v.run.status, 0) << v.run.error_output;
    auto traced = v.run.lines("tone ");
    ASSERT_EQ(traced.size(), play.size());

    // The first frame after each key that shows its key pressed.
    std::vector<double> key_frame(play.size(), -1);
    video_read::each_webm_picture(v.video, [&](const Rgb& picture, double t) {
        for (std::size_t i = 0; i < play.size(); ++i)
            if (key_frame[i] < 0 && t >= first + spacing * double(i) - 1e-6 &&
                keyboard_mismatches(mode12_of(picture), notes[i]).empty())
                key_frame[i] = t;
    });
    video_read::Webm w = video_read::read_webm(v.video);
    ASSERT_EQ(w.error, "");
    ASSERT_EQ(w.audio_rate, 48000);
    std::vector<std::int16_t> samples = as_samples(w.audio, false);
    auto heard = testing_support::soundings(as_samples(w.audio, true));
    ASSERT_EQ(heard.size(), play.size()) << "one stretch of sound for each note, nothing else";
    for (std::size_t i = 0; i < play.size(); ++i) {
        int hz = pitch(notes[i], 3);
        SCOPED_TRACE("note " + std::to_string(i) + ", " + std::to_string(hz) + " Hz");
        ASSERT_GE(key_frame[i], 0) << "no frame shows the key pressed";
        double onset = w.audio_start + double(heard[i].begin) / 48000;
        // The key is taken at the program's next look: its frame and its
        // tone within a frame of each other, and the tone where the trace says.
        EXPECT_NEAR(onset, key_frame[i], 1.0 / 60 + 0.001);
        EXPECT_NEAR(onset, traced[i].time, 0.002);
        EXPECT_NEAR(testing_support::crossing_hz(samples, heard[i], 48000), hz, hz * 0.005);
        EXPECT_NEAR(testing_support::spectrum_peak_hz(samples, heard[i], 48000, hz / 1.4, hz * 1.4), hz,
                    std::max(2.0, hz * 0.003));
    }
}

TEST(VideoApng, SerpaksDelaysAddUpToTheRunAndEachFrameIsThePalettesColour) {
    VideoRun v = run_with_video("serpak", "clock 2026-03-05 10:00:00.00\nat 3 stop\n", "serpak-apng", "fade.png");
    ASSERT_EQ(v.run.status, 0) << v.run.error_output;
    // The colour each palette line gives its register, by time.
    struct Written {
        double time;
        int r, g, b;
    };
    std::vector<Written> palette;
    int reg = -1;
    for (const auto& l : v.run.lines("palette ")) {
        std::istringstream in(l.event.substr(8));
        int n;
        Written w{l.time, 0, 0, 0};
        in >> n >> w.r >> w.g >> w.b;
        if (reg < 0) reg = n;
        ASSERT_EQ(n, reg) << "serpak fades one register";
        palette.push_back(w);
    }
    ASSERT_GT(palette.size(), 100u);

    std::size_t checked = 0;
    std::array<std::uint8_t, 3> before{};
    video_read::Apng a = video_read::read_apng(v.video, [&](const video_read::ApngFrame& f, const Rgb& picture) {
        // The palette written last before the frame was shown: a step's
        // write goes out at the program's next look, in the next slot, and
        // a write in the slot a frame is shown in follows that frame (half
        // a slot's margin for the trace's milliseconds). Before any write,
        // the blank screen.
        const Written* at = nullptr;
        for (const Written& w : palette)
            if (w.time < f.start - 0.5 / 60) at = &w;
        std::array<std::uint8_t, 3> expected{};
        if (at) expected = testing_support::Picture::rgb63(at->r, at->g, at->b);
        std::array<std::uint8_t, 3> corner = picture.at(0, 0);
        EXPECT_EQ(corner, expected) << "the frame at " << f.start << " s";
        for (int y = 0; y < picture.height; y += 37)
            for (int x = 0; x < picture.width; x += 41) ASSERT_EQ(picture.at(x, y), corner) << "one colour throughout";
        if (checked > 0) {
            EXPECT_NE(corner, before) << "a frame that changes nothing at " << f.start << " s";
        }
        before = corner;
        ++checked;
    });
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.width, svc::capture_width);
    EXPECT_EQ(a.height, svc::capture_height);
    EXPECT_TRUE(a.default_image_is_first_frame);
    EXPECT_EQ(a.plays, 0u) << "a loop";
    EXPECT_EQ(checked, a.frames.size());
    EXPECT_GT(a.frames.size(), 150u) << "a step every 60th of a second";
    double end = run_end(v.run);
    EXPECT_NEAR(end, 3.0, 0.0005);
    EXPECT_NEAR(a.length(), end, 1e-9) << "the delays add up to the run";
    for (const auto& f : a.frames) EXPECT_EQ(f.delay_den, 60u) << "in the display's slots, exactly";
}

// Every output of a scripted run is the same file from the same script.
TEST(VideoFiles, TheSameScriptGivesTheSameBytes) {
    struct Case {
        const char* name;
        const char* program;
        std::string script;
        const char* video;
    };
    const std::string piano =
        piano_test::piano_script(piano_test::usual_assignment(), {"q", "x", "t", "e"}, 0.5, 0.25);
    for (const Case& c : {Case{"tarvel", "tarvel", "clock 2026-03-05 10:09:58.00\nat 2 stop\n", "v.webm"},
                          Case{"mondel", "mondel", piano, "v.webm"},
                          Case{"serpak", "serpak", "at 1.5 stop\n", "v.png"},
                          Case{"tarvel-apng", "tarvel", "at 1.5 stop\n", "v.png"}}) {
        SCOPED_TRACE(c.name);
        VideoRun first = run_with_video(c.program, c.script, std::string("same-1-") + c.name, c.video);
        VideoRun second = run_with_video(c.program, c.script, std::string("same-2-") + c.name, c.video);
        ASSERT_EQ(first.run.status, 0) << first.run.error_output;
        ASSERT_EQ(second.run.status, 0) << second.run.error_output;
        std::string a = bytes_of(first.video), b = bytes_of(second.video);
        EXPECT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == b) << "the two runs' videos differ";
    }
}

}  // namespace
