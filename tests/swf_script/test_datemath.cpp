#include "script/datemath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace swf::script;

namespace {

TEST(DateMath, FieldsOfKnownInstants)
{
    const struct {
        double t;
        double year, month, date, hours, minutes, seconds, ms, weekday;
    } cases[] = {
        {0, 1970, 0, 1, 0, 0, 0, 0, 4},
        {-1, 1969, 11, 31, 23, 59, 59, 999, 3},
        {951782400000.0, 2000, 1, 29, 0, 0, 0, 0, 2},        // leap day of a 400-year leap year
        {4107542400000.0, 2100, 2, 1, 0, 0, 0, 0, 1},        // 2100 is not a leap year: Feb 28 then Mar 1
        {1102942271123.0, 2004, 11, 13, 12, 51, 11, 123, 1},
        {-62135596800000.0, 1, 0, 1, 0, 0, 0, 0, 1},
        {8.64e15, 275760, 8, 13, 0, 0, 0, 0, 6},
    };
    for (const auto &c : cases) {
        const DateFields f = fieldsOf(c.t);
        EXPECT_EQ(f.year, c.year) << c.t;
        EXPECT_EQ(f.month, c.month) << c.t;
        EXPECT_EQ(f.date, c.date) << c.t;
        EXPECT_EQ(f.hours, c.hours) << c.t;
        EXPECT_EQ(f.minutes, c.minutes) << c.t;
        EXPECT_EQ(f.seconds, c.seconds) << c.t;
        EXPECT_EQ(f.ms, c.ms) << c.t;
        EXPECT_EQ(f.weekday, c.weekday) << c.t;
        EXPECT_EQ(timeFromFields(f), c.t) << c.t;
    }
}

TEST(DateMath, FieldArithmeticCarries)
{
    // Month 12 is January of the next year, date 0 the last day of the month before, negative
    // hours borrow from the day.
    EXPECT_EQ(makeDay(2003, 12, 1), makeDay(2004, 0, 1));
    EXPECT_EQ(makeDay(2004, 2, 0), makeDay(2004, 1, 29));
    EXPECT_EQ(makeDay(2004, -1, 1), makeDay(2003, 11, 1));
    EXPECT_EQ(makeDate(makeDay(2004, 0, 1), makeTimeOfDay(-1, 0, 0, 0)), makeDate(makeDay(2003, 11, 31), makeTimeOfDay(23, 0, 0, 0)));
    EXPECT_EQ(makeTimeOfDay(1.9, 0, 0, 0.7), 3600000.0);
    EXPECT_TRUE(std::isnan(makeDay(NAN, 0, 1)));
    EXPECT_TRUE(std::isnan(makeTimeOfDay(0, INFINITY, 0, 0)));
    EXPECT_TRUE(std::isnan(timeClip(8.64e15 + 1)));
    EXPECT_EQ(timeClip(-8.64e15), -8.64e15);
    EXPECT_EQ(timeClip(1.7), 1);
    EXPECT_TRUE(std::isnan(fieldsOf(NAN).year));
}

TEST(DateMath, UtcArguments)
{
    const double y2k[] = {2000, 0, 1};
    EXPECT_EQ(utcFromArguments(y2k, 3), 946684800000.0);
    const double twoDigit[] = {99, 11, 31, 23, 59, 59, 999};
    EXPECT_EQ(utcFromArguments(twoDigit, 7), 946684799999.0);
    const double yearOnly[] = {1970, 0};
    EXPECT_EQ(utcFromArguments(yearOnly, 2), 0);
    EXPECT_TRUE(std::isnan(utcFromArguments(nullptr, 0)));
}

TEST(DateMath, LocalTimeThroughTheZone)
{
    const FixedTimeZone plusOne(3600000.0);
    EXPECT_EQ(localTime(0, plusOne), 3600000.0);
    EXPECT_EQ(utcFromLocal(3600000.0, plusOne), 0);
    EXPECT_EQ(formatDate(412905600000.0, plusOne), "Tue Feb 1 01:00:00 GMT+0100 1983");
    const FixedTimeZone minusHalf(-(3 * 3600000.0 + 1800000.0));
    EXPECT_EQ(formatDate(0, minusHalf), "Wed Dec 31 20:30:00 GMT-0330 1969");
    EXPECT_EQ(formatDate(NAN, plusOne), "Invalid Date");
}

TEST(DateMath, SystemZoneFollowsDaylightSaving)
{
    // The C library decides; with a zone that has summer time the two halves of the year differ,
    // and local-to-UTC undoes UTC-to-local on both sides.
    const char *old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const SystemTimeZone zone;
    const double winter = 1073001600000.0; // 2004-01-02 00:00 UTC
    const double summer = 1088726400000.0; // 2004-07-02 00:00 UTC
    EXPECT_EQ(zone.offsetAt(winter), 3600000.0);
    EXPECT_EQ(zone.offsetAt(summer), 7200000.0);
    EXPECT_EQ(utcFromLocal(localTime(winter, zone), zone), winter);
    EXPECT_EQ(utcFromLocal(localTime(summer, zone), zone), summer);
    EXPECT_EQ(formatDate(summer, zone), "Fri Jul 2 02:00:00 GMT+0200 2004");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
