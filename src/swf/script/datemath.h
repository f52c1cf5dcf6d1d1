// Calendar arithmetic for the Date class: times are milliseconds since 1970-01-01 UTC held in a
// double (NaN for an invalid date), with the proleptic Gregorian calendar. The local time zone
// comes from the C library through a small interface so tests can fix it.
#pragma once

#include <string>

namespace swf::script {

constexpr double kMsPerDay = 86400000.0;

// Offset of local time from UTC, in milliseconds, at a UTC time (daylight saving included).
class TimeZone {
public:
    virtual ~TimeZone() = default;
    virtual double offsetAt(double utcMs) const = 0;
};

// The C library's idea of the local zone (TZ, /etc/localtime).
class SystemTimeZone final : public TimeZone {
public:
    double offsetAt(double utcMs) const override;
};

// A fixed offset with no daylight saving, for tests and for UTC.
class FixedTimeZone final : public TimeZone {
public:
    explicit FixedTimeZone(double offsetMs) : m_offset(offsetMs) {}
    double offsetAt(double) const override { return m_offset; }

private:
    double m_offset;
};

struct DateFields {
    double year = 0;   // full year, e.g. 2004
    double month = 0;  // 0..11
    double date = 1;   // 1..31
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    double ms = 0;
    double weekday = 0; // 0 = Sunday; ignored by makeTime
};

double dayFromTime(double t);
double timeWithinDay(double t);
double daysInYear(double year);
double dayFromYear(double year);
double yearFromTime(double t);
bool inLeapYear(double t);
double monthFromTime(double t);
double dateFromTime(double t);
double weekDay(double t);

// Field arithmetic of any range: month 14 is March of the next year, date 0 the last day of the
// previous month. NaN or infinite fields give NaN.
double makeDay(double year, double month, double date);
double makeTimeOfDay(double hours, double minutes, double seconds, double ms);
double makeDate(double day, double timeOfDay);
// NaN outside +-8.64e15 ms; otherwise the value truncated toward zero.
double timeClip(double t);

// The fields of t (NaN gives all-NaN fields).
DateFields fieldsOf(double t);
// Fields back to a time value, without clipping.
double timeFromFields(const DateFields &f);

double localTime(double utcMs, const TimeZone &zone);
double utcFromLocal(double localMs, const TimeZone &zone);

// Date.UTC(year, month[, date, hours, minutes, seconds, ms]): years 0..99 mean 1900..1999.
double utcFromArguments(const double *args, int count);

// Date.prototype.toString: "Tue Feb 1 00:00:00 GMT+0100 1983" in the given zone; "Invalid Date"
// for NaN.
std::string formatDate(double utcMs, const TimeZone &zone);

} // namespace swf::script
