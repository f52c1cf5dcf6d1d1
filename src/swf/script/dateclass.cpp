// Date: milliseconds since 1970 UTC, shown in the local time zone the C library knows.
#include "builtins.h"
#include "datemath.h"
#include "engine.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace swf::script {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DateState final : NativeState
{
    static constexpr char Kind[] = "Date";
    const char *kind() const override { return Kind; }
    double time = kNaN;
};

const TimeZone &localZone()
{
    static const SystemTimeZone zone;
    return zone;
}

DateState *thisDate(NativeCall &call)
{
    return nativeStateOf<DateState>(call.thisObject());
}

double nowMs()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

double numberArg(NativeCall &call, size_t i)
{
    return i < call.count() ? call.number(i) : kNaN;
}

// Reads the fields of a date (local or UTC), lets a setter change some, and stores the result.
Value setFields(NativeCall &call, bool utc, void (*change)(DateFields &, NativeCall &))
{
    DateState *d = thisDate(call);
    if (!d)
        return {};
    if (call.count() == 0)
        return Value(d->time);
    const double base = std::isnan(d->time) ? 0.0 : d->time;
    DateFields f = fieldsOf(utc ? base : localTime(base, localZone()));
    change(f, call);
    const double t = timeFromFields(f);
    d->time = timeClip(utc ? t : utcFromLocal(t, localZone()));
    return Value(d->time);
}

// Optional arguments after the first: a setter leaves a field alone when its argument is absent.
void optionalField(double &field, NativeCall &call, size_t i)
{
    if (i < call.count())
        field = call.number(i);
}

Value dateConstruct(NativeCall &call)
{
    if (!call.constructing) {
        // Date() called as a function: the current date as text.
        return Value(formatDate(nowMs(), localZone()));
    }
    // `new Date` or super() from a subclass: the object becomes a date. One with a built-in
    // state of its own stays as it was.
    DateState *d = giveNativeState<DateState>(call);
    if (!d)
        return call.thisValue;
    if (call.count() == 0) {
        d->time = nowMs();
    } else if (call.count() == 1) {
        d->time = timeClip(call.number(0));
    } else {
        DateFields f;
        f.year = call.number(0);
        if (std::isfinite(f.year)) {
            const double y = std::trunc(f.year);
            if (y >= 0 && y <= 99)
                f.year = 1900 + y;
        }
        f.month = call.number(1);
        f.date = 1;
        optionalField(f.date, call, 2);
        optionalField(f.hours, call, 3);
        optionalField(f.minutes, call, 4);
        optionalField(f.seconds, call, 5);
        optionalField(f.ms, call, 6);
        d->time = timeClip(utcFromLocal(timeFromFields(f), localZone()));
    }
    return call.thisValue;
}

template <bool Utc, double DateFields::*Field>
Value getField(NativeCall &call)
{
    DateState *d = thisDate(call);
    if (!d)
        return {}; // not a date, even one that inherits from a date
    if (std::isnan(d->time))
        return Value(kNaN);
    const DateFields f = fieldsOf(Utc ? d->time : localTime(d->time, localZone()));
    return Value(f.*Field);
}

Value dateGetYear(NativeCall &call)
{
    DateState *d = thisDate(call);
    if (!d)
        return {}; // not a date, even one that inherits from a date
    if (std::isnan(d->time))
        return Value(kNaN);
    return Value(fieldsOf(localTime(d->time, localZone())).year - 1900);
}

Value dateGetTime(NativeCall &call)
{
    DateState *d = thisDate(call);
    return d ? Value(d->time) : Value();
}

Value dateGetTimezoneOffset(NativeCall &call)
{
    DateState *d = thisDate(call);
    const double t = d && !std::isnan(d->time) ? d->time : nowMs();
    return Value(-localZone().offsetAt(t) / 60000.0);
}

Value dateSetTime(NativeCall &call)
{
    DateState *d = thisDate(call);
    if (!d)
        return {};
    d->time = timeClip(numberArg(call, 0));
    return Value(d->time);
}

template <bool Utc>
Value dateSetFullYear(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) {
        f.year = c.number(0);
        optionalField(f.month, c, 1);
        optionalField(f.date, c, 2);
    });
}

Value dateSetYear(NativeCall &call)
{
    return setFields(call, false, [](DateFields &f, NativeCall &c) {
        f.year = c.number(0);
        if (std::isfinite(f.year)) {
            const double y = std::trunc(f.year);
            if (y >= 0 && y <= 99)
                f.year = 1900 + y;
        }
    });
}

template <bool Utc>
Value dateSetMonth(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) {
        f.month = c.number(0);
        optionalField(f.date, c, 1);
    });
}

template <bool Utc>
Value dateSetDate(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) { f.date = c.number(0); });
}

template <bool Utc>
Value dateSetHours(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) {
        f.hours = c.number(0);
        optionalField(f.minutes, c, 1);
        optionalField(f.seconds, c, 2);
        optionalField(f.ms, c, 3);
    });
}

template <bool Utc>
Value dateSetMinutes(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) {
        f.minutes = c.number(0);
        optionalField(f.seconds, c, 1);
        optionalField(f.ms, c, 2);
    });
}

template <bool Utc>
Value dateSetSeconds(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) {
        f.seconds = c.number(0);
        optionalField(f.ms, c, 1);
    });
}

template <bool Utc>
Value dateSetMilliseconds(NativeCall &call)
{
    return setFields(call, Utc, [](DateFields &f, NativeCall &c) { f.ms = c.number(0); });
}

Value dateToString(NativeCall &call)
{
    DateState *d = thisDate(call);
    if (!d)
        return Value("Invalid Date");
    return Value(formatDate(d->time, localZone()));
}

Value dateUTC(NativeCall &call)
{
    double args[7];
    const int n = static_cast<int>(std::min<size_t>(call.count(), 7));
    for (int i = 0; i < n; ++i)
        args[i] = call.number(static_cast<size_t>(i));
    return Value(utcFromArguments(args, n));
}

const NativeMethod prototypeMethods[] = {
    {"getDate", getField<false, &DateFields::date>},
    {"getDay", getField<false, &DateFields::weekday>},
    {"getFullYear", getField<false, &DateFields::year>},
    {"getHours", getField<false, &DateFields::hours>},
    {"getMilliseconds", getField<false, &DateFields::ms>},
    {"getMinutes", getField<false, &DateFields::minutes>},
    {"getMonth", getField<false, &DateFields::month>},
    {"getSeconds", getField<false, &DateFields::seconds>},
    {"getTime", dateGetTime},
    {"getTimezoneOffset", dateGetTimezoneOffset},
    {"getUTCDate", getField<true, &DateFields::date>},
    {"getUTCDay", getField<true, &DateFields::weekday>},
    {"getUTCFullYear", getField<true, &DateFields::year>},
    {"getUTCHours", getField<true, &DateFields::hours>},
    {"getUTCMilliseconds", getField<true, &DateFields::ms>},
    {"getUTCMinutes", getField<true, &DateFields::minutes>},
    {"getUTCMonth", getField<true, &DateFields::month>},
    {"getUTCSeconds", getField<true, &DateFields::seconds>},
    {"getYear", dateGetYear},
    {"setDate", dateSetDate<false>},
    {"setFullYear", dateSetFullYear<false>},
    {"setHours", dateSetHours<false>},
    {"setMilliseconds", dateSetMilliseconds<false>},
    {"setMinutes", dateSetMinutes<false>},
    {"setMonth", dateSetMonth<false>},
    {"setSeconds", dateSetSeconds<false>},
    {"setTime", dateSetTime},
    {"setUTCDate", dateSetDate<true>},
    {"setUTCFullYear", dateSetFullYear<true>},
    {"setUTCHours", dateSetHours<true>},
    {"setUTCMilliseconds", dateSetMilliseconds<true>},
    {"setUTCMinutes", dateSetMinutes<true>},
    {"setUTCMonth", dateSetMonth<true>},
    {"setUTCSeconds", dateSetSeconds<true>},
    {"setYear", dateSetYear},
    {"toString", dateToString},
    {"valueOf", dateGetTime},
};

const NativeMethod staticMethods[] = {
    {"UTC", dateUTC},
};

} // namespace

bool isDate(const Object *o)
{
    return nativeStateOf<DateState>(o) != nullptr;
}

void installDateClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, prototypeMethods);
    FunctionObject *ctor = engine.makeConstructor("Date", dateConstruct, proto);
    ctor->nativeConstruct = dateConstruct;
    engine.defineMethods(ctor, staticMethods);
    engine.global()->defineOwn("Date", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
