// Fuzzes the timer and the date of a scripted run: a clock at start, then
// timer and date readings between waits of the services.
//
// Input: 8 bytes of the clock at start (year offset from 1980, month, day,
// hour, minute, second, hundredths, the day folded into the month's days),
// then one byte a request: read the timer, read the date, an empty key
// poll, or a pause of a music string of that byte's length. The timer is
// seconds since midnight, in hundredths, at most a tick behind the time of
// day the run has reached; it goes forward except across midnight, where
// the date moves on by one day; the date is "mm-dd-yyyy", the start date
// plus the midnights passed, held at the clock's last day (2099-12-31).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "fuzz_support.h"
#include "core/machine.h"
#include "scripted/script_reader.h"
#include "scripted/scripted_backend.h"
#include "services.h"

const char* const fuzz_support::target_name = "fuzz_clock";

namespace {

using fuzz_support::require;

// The longest pause is 2 s: all of them stay within the scripted run's
// time limit.
constexpr std::size_t max_requests = 256;

const std::uint8_t* requests = nullptr;
std::size_t request_count = 0;
svc::DosTime origin;

// The date `days` after the origin's, as "mm-dd-yyyy", from the C library's
// calendar, held at the DOS clock's last day, 2099-12-31.
std::string date_after(long days) {
    std::tm t{};
    t.tm_year = origin.year - 1900;
    t.tm_mon = origin.month - 1;
    t.tm_mday = int(origin.day + days);
    t.tm_hour = 12;
    std::time_t at = timegm(&t);
    std::tm d{};
    gmtime_r(&at, &d);
    if (d.tm_year + 1900 > svc::dos_last_year) return "12-31-" + std::to_string(svc::dos_last_year);
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.tm_mon + 1, d.tm_mday, d.tm_year + 1900);
    return text;
}

void readings() {
    svc::Machine& m = svc::machine();
    float last_timer = -1;
    long midnights = 0;
    for (std::size_t i = 0; i < request_count; ++i) {
        std::uint8_t r = requests[i];
        // Seconds since the origin's midnight the run has reached.
        double reached = origin.hundredths / 100.0 + m.backend.now();
        switch (r % 4) {
        case 0: {
            float timer = svc::read_timer();
            reached = origin.hundredths / 100.0 + m.backend.now();
            require(timer >= 0 && timer < 86400, "a timer outside the day");
            require(std::fabs(timer * 100 - std::round(timer * 100)) <= timer * 100 * 1e-7f + 1e-3f,
                    "a timer reading between hundredths");
            double day_time = std::fmod(reached, 86400);
            double behind = day_time - timer;
            if (behind < -43200) behind += 86400;  // the reading is just before midnight, the run past it
            require(behind >= -0.01 && behind <= svc::clock_tick + 0.02, "a timer that is not the time of day");
            if (last_timer >= 0 && timer < last_timer) {
                require(last_timer - timer > 43200, "a timer that went back");
                ++midnights;
            }
            last_timer = timer;
            break;
        }
        case 1: {
            std::string date = svc::read_date();
            long days = long(std::floor(reached / 86400));
            // Within a tick after midnight the clock may not have reached it.
            bool near = std::fmod(reached, 86400) < svc::clock_tick + 0.01;
            require(date == date_after(days) || (near && date == date_after(days - 1)),
                    "a date that is not the start date and the midnights passed");
            require(midnights <= days, "a timer that passed a midnight the date did not");
            break;
        }
        case 2: (void)svc::poll_key(); break;
        default: svc::play_music_string("P" + std::to_string(1 + r / 4 % 64)); break;
        }
    }
    svc::end_program();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1980 + data[0] % 120, month = 1 + data[1] % 12;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = month_days[month - 1] + (month == 2 && leap);
    // Mostly the last seconds of a day, where midnight comes within the run.
    int hour = data[3] < 128 ? 23 : data[3] % 24, minute = data[3] < 128 ? 59 : data[4] % 60;
    char script[96];
    std::snprintf(script, sizeof script, "clock %04d-%02d-%02d %02d:%02d:%02d.%02d\n", year, month,
                  1 + (data[2] & 0x80 ? days - 1 : data[2] % days), hour, minute, data[5] % 60, data[6] % 100);
    svc::Script parsed = svc::parse_script(script);
    origin = parsed.origin;
    requests = data + 8;
    request_count = std::min<std::size_t>(size - 8, max_requests);
    auto backend = svc::make_script_backend(std::move(parsed), "");
    int status = svc::run_on(*backend, "fuzz_clock", readings);
    require(status == 0, "a run of readings that did not end");
    return 0;
}
