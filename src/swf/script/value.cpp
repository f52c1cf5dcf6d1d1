#include "value.h"

#include <atomic>

#include "builtins.h"
#include "engine.h"
#include "numberformat.h"
#include "object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace swf::script {


Value::Value(Object *o)
{
    if (!o) {
        m_type = ValueType::Null;
        return;
    }
    m_type = o->isClip() ? ValueType::MovieClip : ValueType::Object;
    m_object = o;
}

namespace {
std::atomic<size_t> g_liveTextBytes{0};
}

size_t liveTextBytes()
{
    return g_liveTextBytes.load(std::memory_order_relaxed);
}

Value::LongString::LongString(std::string s) : text(std::move(s))
{
    g_liveTextBytes.fetch_add(text.size(), std::memory_order_relaxed);
}

Value::LongString::~LongString()
{
    g_liveTextBytes.fetch_sub(text.size(), std::memory_order_relaxed);
}

bool Value::strictEquals(const Value &other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case ValueType::Undefined:
    case ValueType::Null: return true;
    case ValueType::Boolean: return m_bool == other.m_bool;
    case ValueType::Number:
        // The original player counts NaN equal to NaN.
        return m_number == other.m_number || (std::isnan(m_number) && std::isnan(other.m_number));
    case ValueType::String: return asString() == other.asString();
    case ValueType::Object:
    case ValueType::MovieClip: return m_object == other.m_object;
    }
    return false;
}

double stringToNumber(std::string_view s, int version)
{
    return parseNumber(s, version);
}

std::string numberToString(double n)
{
    return formatNumber(n);
}

int32_t toInt32(double n)
{
    if (!std::isfinite(n))
        return 0;
    double t = std::trunc(n);
    t = std::fmod(t, 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    return int32_t(uint32_t(t));
}

uint32_t toUint32(double n)
{
    return uint32_t(toInt32(n));
}

double toInteger(double n)
{
    if (std::isnan(n))
        return 0;
    return std::trunc(n);
}

Value toPrimitive(Engine &engine, const Value &v, int version, bool hintString)
{
    if (!v.isObject())
        return v;
    return engine.objectToPrimitive(v, version, hintString);
}

Value toAddOperand(Engine &engine, const Value &v, int version)
{
    // A version 6 Date adds as its text: toString comes first for it.
    const bool dateText = version >= 6 && v.isObject() && !v.isMovieClip() && isDate(v.asObject());
    return toPrimitive(engine, v, version, dateText);
}

std::string addOperandText(Engine &engine, const Value &v, const Value &primitive, int version)
{
    // A button reads as its path, as a clip does.
    if (!primitive.isObject() || primitive.isMovieClip() || primitive.asObject()->isButton())
        return toString(engine, primitive, version);
    // valueOf gave an object: toString decides, and anything but text from it reads as the type.
    const Value text = toPrimitive(engine, v, version, true);
    if (text.isString())
        return text.asString();
    return v.asObject()->isFunction() ? "[type Function]" : "[type Object]";
}

double addOperandNumber(Engine &engine, const Value &primitive, int version)
{
    if (primitive.isObject() && !primitive.isMovieClip())
        return std::numeric_limits<double>::quiet_NaN();
    return toNumber(engine, primitive, version);
}

double toNumber(Engine &engine, const Value &v, int version)
{
    switch (v.type()) {
    case ValueType::Undefined:
    case ValueType::Null:
        // Files before version 7 count undefined and null as 0.
        return version >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    case ValueType::Boolean: return v.asBoolean() ? 1.0 : 0.0;
    case ValueType::Number: return v.asNumber();
    case ValueType::String: return stringToNumber(v.asString(), version);
    case ValueType::MovieClip:
        // A clip has no valueOf of its own that gives a number; Flash 4 reads its path as a number, 0.
        return version <= 4 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    case ValueType::Object: {
        const Value p = toPrimitive(engine, v, version);
        if (p.isObject())
            return version <= 4 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
        return toNumber(engine, p, version);
    }
    }
    return 0;
}

std::string toString(Engine &engine, const Value &v, int version)
{
    switch (v.type()) {
    case ValueType::Undefined: return version >= 7 ? "undefined" : "";
    case ValueType::Null: return "null";
    case ValueType::Boolean:
        // Flash 4 had no booleans: they print as 1 and 0 there.
        if (version <= 4)
            return v.asBoolean() ? "1" : "0";
        return v.asBoolean() ? "true" : "false";
    case ValueType::Number: return numberToString(v.asNumber());
    case ValueType::String: return v.asString();
    case ValueType::MovieClip: return engine.clipTargetPath(v);
    case ValueType::Object: {
        // A button prints as its target path, as a clip does, whatever its toString says.
        if (v.asObject()->isButton())
            return engine.buttonTargetPath(v.asObject());
        const Value p = toPrimitive(engine, v, version, true);
        if (p.isObject())
            return v.asObject()->isFunction() ? "[type Function]" : "[object Object]";
        // With no toString to call the player names the kind of object.
        if (p.isUndefined() && !v.asObject()->get(engine, "toString").isObject())
            return v.asObject()->isFunction() ? "[type Function]" : "[type Object]";
        return toString(engine, p, version);
    }
    }
    return {};
}

bool toBoolean(const Value &v, int version)
{
    switch (v.type()) {
    case ValueType::Undefined:
    case ValueType::Null: return false;
    case ValueType::Boolean: return v.asBoolean();
    case ValueType::Number: return !std::isnan(v.asNumber()) && v.asNumber() != 0;
    case ValueType::String:
        // Version 7 on: any non-empty string is true. Before: the string's number decides
        // ("0" and "abc" are false, "1" is true).
        if (version >= 7)
            return !v.asString().empty();
        {
            const double n = stringToNumber(v.asString(), version);
            return !std::isnan(n) && n != 0;
        }
    case ValueType::Object:
    case ValueType::MovieClip: return true;
    }
    return false;
}

const char *typeOf(const Value &v)
{
    switch (v.type()) {
    case ValueType::Undefined: return "undefined";
    case ValueType::Null: return "null";
    case ValueType::Boolean: return "boolean";
    case ValueType::Number: return "number";
    case ValueType::String: return "string";
    case ValueType::MovieClip: return "movieclip";
    case ValueType::Object: return v.asObject()->isFunction() ? "function" : "object";
    }
    return "undefined";
}

} // namespace swf::script
