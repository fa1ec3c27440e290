// The video files' own rules: a name's ending chooses the kind, and an
// animated PNG's frame delays are exact on the display's slots.
#include <gtest/gtest.h>

#include <string>

#include "files/video_file.h"

namespace {

// The animated PNG's delays: exact 60ths on the display's slots, else
// milliseconds of the times rounded; a span too long for 16 bits said so.
TEST(ApngDelay, SlotsAreExactSixtiethsAndOtherTimesMilliseconds) {
    struct Case {
        double start, end;
        unsigned num, den;
        bool fits;
    };
    for (const Case& c : {Case{0, 1.0 / 60, 1, 60, true}, Case{5.0 / 60, 7.0 / 60, 2, 60, true},
                          Case{0, 2.1, 126, 60, true}, Case{1.0 / 60, 3.0, 179, 60, true},
                          Case{0.0123, 0.5, 488, 1000, true}, Case{1.0 / 60, 0.1234, 106, 1000, true},
                          Case{0, 65535.0 / 60, 65535, 60, true}, Case{0, 65536.0 / 60, 0, 60, false},
                          Case{0.001, 70.0, 0, 1000, false}}) {
        svc::ApngDelay d = svc::apng_delay(c.start, c.end);
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        EXPECT_EQ(d.fits, c.fits);
        EXPECT_EQ(d.den, c.den);
        if (c.fits) {
            EXPECT_EQ(d.num, c.num);
        }
    }
}

// Names choose the kind; a name with another ending is none.
TEST(VideoKind, TheNamesEndingChoosesTheKind) {
    struct Case {
        const char* path;
        svc::VideoKind kind;
    };
    for (const Case& c : {Case{"run.webm", svc::VideoKind::webm}, Case{"RUN.WEBM", svc::VideoKind::webm},
                          Case{"loop.png", svc::VideoKind::apng}, Case{"loop.apng", svc::VideoKind::apng},
                          Case{"/dev/full", svc::VideoKind::webm}, Case{"dir.d/out", svc::VideoKind::webm},
                          Case{"run.mp4", svc::VideoKind::none}, Case{"run.webm.txt", svc::VideoKind::none},
                          Case{".webm", svc::VideoKind::none}}) {
        EXPECT_EQ(svc::video_kind(c.path), c.kind) << c.path;
    }
}

}  // namespace
