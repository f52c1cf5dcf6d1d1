#include "script/datemath.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace swf::script {

namespace {

constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double toInteger(double v)
{
    if (std::isnan(v))
        return 0;
    return std::trunc(v);
}

double positiveMod(double a, double b)
{
    double r = std::fmod(a, b);
    if (r < 0)
        r += b;
    return r;
}

// Day number of the first of each month in a common year and in a leap year.
constexpr int kMonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

int dayWithinYear(double t)
{
    return static_cast<int>(dayFromTime(t) - dayFromYear(yearFromTime(t)));
}

} // namespace

double dayFromTime(double t)
{
    return std::floor(t / kMsPerDay);
}

double timeWithinDay(double t)
{
    return positiveMod(t, kMsPerDay);
}

double daysInYear(double y)
{
    if (std::fmod(y, 4) != 0)
        return 365;
    if (std::fmod(y, 100) != 0)
        return 366;
    if (std::fmod(y, 400) != 0)
        return 365;
    return 366;
}

double dayFromYear(double y)
{
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double yearFromTime(double t)
{
    const double day = dayFromTime(t);
    double y = std::floor(day / 365.2425) + 1970;
    // The estimate is off by at most one either way.
    while (dayFromYear(y) > day)
        --y;
    while (dayFromYear(y + 1) <= day)
        ++y;
    return y;
}

bool inLeapYear(double t)
{
    return daysInYear(yearFromTime(t)) == 366;
}

double monthFromTime(double t)
{
    const int d = dayWithinYear(t);
    const int *starts = kMonthStart[inLeapYear(t) ? 1 : 0];
    int m = 0;
    while (m < 11 && d >= starts[m + 1])
        ++m;
    return m;
}

double dateFromTime(double t)
{
    const int d = dayWithinYear(t);
    const int *starts = kMonthStart[inLeapYear(t) ? 1 : 0];
    return d - starts[static_cast<int>(monthFromTime(t))] + 1;
}

double weekDay(double t)
{
    return positiveMod(dayFromTime(t) + 4, 7);
}

double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return kNaN;
    const double y = toInteger(year);
    const double m = toInteger(month);
    const double dt = toInteger(date);
    const double ym = y + std::floor(m / 12);
    const double mn = positiveMod(m, 12);
    if (std::fabs(ym) > 400000)
        return kNaN;
    const int leap = daysInYear(ym) == 366 ? 1 : 0;
    const double day = dayFromYear(ym) + kMonthStart[leap][static_cast<int>(mn)];
    return day + dt - 1;
}

double makeTimeOfDay(double hours, double minutes, double seconds, double ms)
{
    if (!std::isfinite(hours) || !std::isfinite(minutes) || !std::isfinite(seconds) || !std::isfinite(ms))
        return kNaN;
    return toInteger(hours) * kMsPerHour + toInteger(minutes) * kMsPerMinute + toInteger(seconds) * kMsPerSecond
        + toInteger(ms);
}

double makeDate(double day, double timeOfDay)
{
    if (!std::isfinite(day) || !std::isfinite(timeOfDay))
        return kNaN;
    return day * kMsPerDay + timeOfDay;
}

double timeClip(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
        return kNaN;
    return std::trunc(t) + 0.0;
}

DateFields fieldsOf(double t)
{
    DateFields f;
    if (std::isnan(t)) {
        f.year = f.month = f.date = f.hours = f.minutes = f.seconds = f.ms = f.weekday = kNaN;
        return f;
    }
    f.year = yearFromTime(t);
    f.month = monthFromTime(t);
    f.date = dateFromTime(t);
    const double inDay = timeWithinDay(t);
    f.hours = std::floor(inDay / kMsPerHour);
    f.minutes = positiveMod(std::floor(inDay / kMsPerMinute), 60);
    f.seconds = positiveMod(std::floor(inDay / kMsPerSecond), 60);
    f.ms = positiveMod(inDay, 1000);
    f.weekday = weekDay(t);
    return f;
}

double timeFromFields(const DateFields &f)
{
    return makeDate(makeDay(f.year, f.month, f.date), makeTimeOfDay(f.hours, f.minutes, f.seconds, f.ms));
}

double SystemTimeZone::offsetAt(double utcMs) const
{
    if (!std::isfinite(utcMs))
        return 0;
    const std::time_t seconds = static_cast<std::time_t>(std::floor(utcMs / 1000));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return 0;
    return static_cast<double>(local.tm_gmtoff) * 1000.0;
}

double localTime(double utcMs, const TimeZone &zone)
{
    if (std::isnan(utcMs))
        return kNaN;
    return utcMs + zone.offsetAt(utcMs);
}

double utcFromLocal(double localMs, const TimeZone &zone)
{
    if (std::isnan(localMs))
        return kNaN;
    // The offset belongs to the UTC instant, which is what we are looking for: guess with the
    // offset at the local reading, then correct once with the offset at the guess.
    const double guess = localMs - zone.offsetAt(localMs);
    return localMs - zone.offsetAt(guess);
}

double utcFromArguments(const double *args, int count)
{
    double year = count > 0 ? args[0] : kNaN;
    if (std::isfinite(year)) {
        const double y = toInteger(year);
        if (y >= 0 && y <= 99)
            year = 1900 + y;
    }
    const double month = count > 1 ? args[1] : 0;
    const double date = count > 2 ? args[2] : 1;
    const double hours = count > 3 ? args[3] : 0;
    const double minutes = count > 4 ? args[4] : 0;
    const double seconds = count > 5 ? args[5] : 0;
    const double ms = count > 6 ? args[6] : 0;
    return timeClip(makeDate(makeDay(year, month, date), makeTimeOfDay(hours, minutes, seconds, ms)));
}

std::string formatDate(double utcMs, const TimeZone &zone)
{
    if (std::isnan(utcMs))
        return "Invalid Date";
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const double offset = zone.offsetAt(utcMs);
    const DateFields f = fieldsOf(utcMs + offset);
    const long offsetMinutes = std::lround(offset / kMsPerMinute);
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02ld%02ld %.0f", kDays[static_cast<int>(f.weekday)],
                  kMonths[static_cast<int>(f.month)], static_cast<int>(f.date), static_cast<int>(f.hours),
                  static_cast<int>(f.minutes), static_cast<int>(f.seconds), offsetMinutes < 0 ? '-' : '+',
                  absMinutes / 60, absMinutes % 60, f.year);
    return buf;
}

} // namespace swf::script
