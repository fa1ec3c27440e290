// The system's local time on Windows: GetLocalTime, the wall clock in the
// time zone the user chose in Windows' settings, with that zone's daylight
// saving time as Windows keeps it (its dynamic rules of each year). The C
// library's localtime is not used: it follows a TZ variable of its own
// reading, with US rules for every zone that has summer time.
#include <windows.h>

#include "kit/backend.h"

namespace svc {

namespace {

// Seconds since midnight of a whole second, and the date, as Windows says.
struct LocalNow {
    SYSTEMTIME local{};
    long second_of_day() const {
        return (long(local.wHour) * 60 + local.wMinute) * 60 + (local.wSecond > 59 ? 59 : local.wSecond);
    }
};

LocalNow read_local_now() {
    LocalNow now;
    GetLocalTime(&now.local);
    return now;
}

}  // namespace

DosTime local_time_now() {
    LocalNow now = read_local_now();
    return {int(now.local.wYear), int(now.local.wMonth), int(now.local.wDay),
            now.second_of_day() * 100 + long(now.local.wMilliseconds / 10)};
}

double local_seconds_now() {
    LocalNow now = read_local_now();
    return double(now.second_of_day()) + double(now.local.wMilliseconds) / 1000.0;
}

}  // namespace svc
