// The local time on Windows is the wall clock in the zone Windows keeps,
// with that zone's summer time: local_time_now() stands from the universal
// time by the zone's bias and, while summer time holds, its daylight bias.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "kit/backend.h"

namespace {

// Minutes since 2000-01-01 of a date and time of day in hundredths.
double minutes_of(int year, int month, int day, double hundredths) {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
    return double((d - sys_days{2000y / 1 / 1}).count()) * 1440 + hundredths / 6000;
}

TEST(WindowsLocalTime, StandsFromUniversalTimeByTheZonesBiasAndItsSummerTime) {
    TIME_ZONE_INFORMATION zone;
    DWORD which = GetTimeZoneInformation(&zone);
    ASSERT_NE(which, TIME_ZONE_ID_INVALID);
    long bias = zone.Bias + (which == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    svc::DosTime local = svc::local_time_now();
    double universal = minutes_of(utc.wYear, utc.wMonth, utc.wDay,
                                  ((utc.wHour * 60 + utc.wMinute) * 60 + utc.wSecond) * 100.0 + utc.wMilliseconds / 10);
    double shown = minutes_of(local.year, local.month, local.day, double(local.hundredths));
    EXPECT_NEAR(shown - universal, double(-bias), 0.1)
        << "zone " << zone.Bias << " min, " << (which == TIME_ZONE_ID_DAYLIGHT ? "summer time" : "standard time");
    std::printf("the zone is %ld min from universal time (%s)\n", -bias,
                which == TIME_ZONE_ID_DAYLIGHT ? "summer time" : "standard time");
}

TEST(WindowsLocalTime, TheSecondsOfTheDayAgreeWithTheDate) {
    svc::DosTime date = svc::local_time_now();
    double seconds = svc::local_seconds_now();
    EXPECT_NEAR(seconds, double(date.hundredths) / 100, 0.5);
    EXPECT_GE(date.year, 2024);
    EXPECT_GE(date.month, 1);
    EXPECT_LE(date.month, 12);
}

}  // namespace
