// Play music string's queue and End program, seen from a backend that
// counts what the services send it.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>

#include "counting_backend.h"
#include "services.h"

namespace {

using counting::CountingBackend;

std::function<void()>& routine() {
    static std::function<void()> body;
    return body;
}

// Runs `body` as a program's main routine on `backend`; its exit status.
int run_counted(CountingBackend& backend, std::function<void()> body) {
    routine() = std::move(body);
    return svc::run_on(backend, "test", [] { routine()(); });
}

// ---------------------------------------------------------------- the queue

// Two tunes played one after the other: the second is queued behind the
// first's last entry, which still had a tick to run when the first call
// returned, so no two entries overlap and none leaves a gap.
struct TuneCase {
    const char* name;
    const char* first;
    const char* second;
};

std::ostream& operator<<(std::ostream& os, const TuneCase& c) { return os << c.name; }

const TuneCase tune_cases[] = {
    {"two notes", "C", "D"},
    {"notes without a rest", "T255 L64 A", "B"},
    {"a tune and a pause", "L8 CDE", "P8"},
    {"a pause and a note", "P16", "L16 G"},
    {"long notes", "T32 L1 C", "T32 L1 C"},
};

TEST(MusicQueue, ATuneWaitsForTheLastTickOfTheOneBefore) {
    for (const TuneCase& c : tune_cases) {
        CountingBackend backend;
        std::size_t first_entries = 0;
        double returned = -1;
        ASSERT_EQ(run_counted(backend,
                              [&] {
                                  svc::play_music_string(c.first);
                                  first_entries = backend.tones.size();
                                  returned = backend.now();
                                  svc::play_music_string(c.second);
                              }),
                  0)
            << c;
        const auto& tones = backend.tones;
        ASSERT_GT(first_entries, 0u) << c;
        ASSERT_GT(tones.size(), first_entries) << c;
        EXPECT_EQ(tones.front().start, 0.0) << c;
        // The first call returned with its last entry's last tick to run ...
        const svc::Tone& last = tones[first_entries - 1];
        EXPECT_DOUBLE_EQ(returned, std::max(last.start, last.end() - svc::speaker_tick)) << c;
        EXPECT_LT(returned, last.end()) << c;
        // ... and the second tune starts where that entry ends.
        EXPECT_DOUBLE_EQ(tones[first_entries].start, last.end()) << c;
        for (std::size_t i = 1; i < tones.size(); ++i)
            EXPECT_DOUBLE_EQ(tones[i].start, tones[i - 1].end()) << c << ", entry " << i;
    }
}

// A tune played once the speaker has gone quiet starts at once.
TEST(MusicQueue, AfterSilenceATuneStartsNow) {
    CountingBackend backend;
    ASSERT_EQ(run_counted(backend,
                          [&] {
                              svc::play_music_string("C");
                              backend.wait_until(backend.now() + 1);
                              svc::play_music_string("D");
                          }),
              0);
    ASSERT_EQ(backend.tones.size(), 4u);  // each note sounds, then rests
    EXPECT_DOUBLE_EQ(backend.tones[2].start, backend.tones[1].end() - svc::speaker_tick + 1);
}

// ---------------------------------------------------------------- End program

// End program stops the sound and puts back the text screen the program
// found, whether the program calls it or its main routine just returns.
struct EndCase {
    const char* name;
    int mode;  // -1: the program never sets one
    int active, visual;
    const char* tune;  // played before the end, "" for none
    bool calls_end;
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

const EndCase end_cases[] = {
    {"text screen, quiet, End program", -1, 0, 0, "", true},
    {"mode 12 with a tune, End program", 12, 0, 0, "L8 CDEF", true},
    {"mode 9 on page 1 with a tune, End program", 9, 1, 0, "T32 L1 C", true},
    {"mode 12 with a tune, the routine returns", 12, 0, 0, "L8 CDEF", false},
    {"mode 9 quiet, the routine returns", 9, 1, 0, "", false},
};

TEST(EndProgram, SilencesTheSpeakerAndPutsBackTheTextScreen) {
    for (const EndCase& c : end_cases) {
        CountingBackend backend;
        bool after_end = false;
        int status = run_counted(backend, [&] {
            if (c.mode >= 0) svc::set_screen_mode(c.mode, 0, c.active, c.visual);
            if (*c.tune) svc::play_music_string(c.tune);
            if (c.calls_end) svc::end_program();
            after_end = c.calls_end;
        });
        EXPECT_EQ(status, 0) << c;
        EXPECT_EQ(backend.finished_status, 0) << c;
        EXPECT_FALSE(after_end) << c << ": End program returned";
        EXPECT_EQ(backend.silences, 1) << c;
        EXPECT_EQ(backend.tones_before_silence, backend.tones.size()) << c << ": a tone after the silence";
        EXPECT_EQ(backend.mode_at_finish, 0) << c;
    }
}

}  // namespace

// ---------------------------------------------------------------- out of memory

// Memory running out anywhere in a run ends it with one line and status 7,
// and the backend still finishes, keeping what was written (the trace, the
// recordings): std::bad_alloc is not left to abort the process.
TEST(OutOfMemory, EndsTheRunWithItsStatusAndTheBackendFinishes) {
    CountingBackend backend;
    testing::internal::CaptureStderr();
    int status = run_counted(backend, [] {
        svc::set_screen_mode(12, 0, 0, 0);
        throw std::bad_alloc();
    });
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, svc::status_out_of_memory);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(said, "test: out of memory\n");
    EXPECT_EQ(backend.finished_status, 7) << "the backend did not finish";
}

// ---------------------------------------------------------------- trace lines

// What the screen's services trace reaches a backend that keeps its trace;
// one that keeps none is not sent those lines (the run's own end still is).
TEST(TraceLines, ReachOnlyABackendThatKeepsThem) {
    for (bool keeps : {true, false}) {
        CountingBackend backend;
        backend.keeps_lines = keeps;
        ASSERT_EQ(run_counted(backend,
                              [] {
                                  svc::set_screen_mode(9, 0, 1, 0);
                                  svc::set_palette_register(4, 63, 0, 0);
                                  svc::locate_cursor(3, 5);
                                  svc::print_text("12");
                                  svc::copy_page(1, 0);
                              }),
                  0);
        std::vector<std::string> expected = {"mode 9 1 0", "palette 4 63 0 0", "print 3 5 \"12\"", "copy 1 0"};
        if (!keeps) expected.clear();
        expected.push_back("exit 0");
        EXPECT_EQ(backend.lines, expected) << (keeps ? "kept" : "not kept");
    }
}
