// The values scripts work on: a small tagged union. Conversions live here, in one place, and
// take the version of the file the running code comes from, because the original player's
// rules change with it (Flash 4 reads "12abc" as 12, Flash 5 as NaN; version 7 turns undefined
// into NaN in arithmetic and "undefined" in strings where older files give 0 and "").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace swf::script {

class Object;
class Engine;

enum class ValueType : uint8_t {
    Undefined,
    Null,
    Boolean,
    Number,
    String,
    Object,    // a script object (functions, arrays, wrappers...)
    MovieClip, // a clip's object; follows its clip by target path (see Engine::resolveClip)
};

// Bytes of long strings values hold now, in every engine: a script that fills memory with
// text is stopped by them (ScriptLimits::MaxLiveTextBytes).
size_t liveTextBytes();

class Value
{
public:
    Value() = default;
    Value(const Value &o)
        : m_type(o.m_type), m_bool(o.m_bool), m_number(o.m_number), m_string(o.m_string), m_long(o.m_long),
          m_object(o.m_object)
    {
        if (m_long)
            ++m_long->refs;
    }
    Value(Value &&o) noexcept
        : m_type(o.m_type), m_bool(o.m_bool), m_number(o.m_number), m_string(std::move(o.m_string)),
          m_long(o.m_long), m_object(o.m_object)
    {
        o.m_long = nullptr;
    }
    Value &operator=(const Value &o)
    {
        if (this != &o) {
            Value copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            release();
            m_type = o.m_type;
            m_bool = o.m_bool;
            m_number = o.m_number;
            m_string = std::move(o.m_string);
            m_long = o.m_long;
            m_object = o.m_object;
            o.m_long = nullptr;
        }
        return *this;
    }
    ~Value() { release(); }
    static Value undefined() { return Value(); }
    static Value null() { Value v; v.m_type = ValueType::Null; return v; }
    Value(bool b) : m_type(ValueType::Boolean), m_bool(b) {} // NOLINT(google-explicit-constructor)
    Value(double n) : m_type(ValueType::Number), m_number(n) {} // NOLINT(google-explicit-constructor)
    Value(int n) : m_type(ValueType::Number), m_number(n) {} // NOLINT(google-explicit-constructor)
    Value(std::string s) : m_type(ValueType::String) { setText(std::move(s)); } // NOLINT(google-explicit-constructor)
    Value(const char *s) : Value(std::string(s)) {} // NOLINT(google-explicit-constructor)
    Value(std::string_view s) : Value(std::string(s)) {} // NOLINT(google-explicit-constructor)
    Value(Object *o); // NOLINT(google-explicit-constructor): null pointer gives null; clip objects give MovieClip

    ValueType type() const { return m_type; }
    bool isUndefined() const { return m_type == ValueType::Undefined; }
    bool isNull() const { return m_type == ValueType::Null; }
    bool isNullish() const { return m_type == ValueType::Undefined || m_type == ValueType::Null; }
    bool isBoolean() const { return m_type == ValueType::Boolean; }
    bool isNumber() const { return m_type == ValueType::Number; }
    bool isString() const { return m_type == ValueType::String; }
    bool isObject() const { return m_type == ValueType::Object || m_type == ValueType::MovieClip; }
    bool isMovieClip() const { return m_type == ValueType::MovieClip; }
    bool isPrimitive() const { return !isObject(); }

    // Raw access; only valid for the matching type.
    bool asBoolean() const { return m_bool; }
    double asNumber() const { return m_number; }
    const std::string &asString() const { return m_long ? m_long->text : m_string; }
    // The object as held: for a movie clip, the object of the clip it referred to when made
    // (which may be gone; Engine::resolveClip finds the clip now at its path).
    Object *asObject() const { return isObject() ? m_object : nullptr; }

    // Identity (StrictEquals): same type and same value; NaN is not equal to itself.
    bool strictEquals(const Value &other) const;

    // A string read from a clip's variable remembers the clip: Flash 4 and 5 movies scroll a
    // text field through the variable it shows ("myText.scroll"). Null for other values.
    Object *origin() const { return m_type == ValueType::String ? m_object : nullptr; }
    void setOrigin(Object *clip)
    {
        if (m_type == ValueType::String)
            m_object = clip;
    }

    // Strings this long are shared by the values copied from one another, not copied.
    static constexpr size_t LongText = 4096;

private:
    // A long string, counted in liveTextBytes while it lives; the values holding it count
    // themselves in `refs` (scripts run on one thread).
    struct LongString
    {
        explicit LongString(std::string s);
        ~LongString();
        LongString(const LongString &) = delete;
        LongString &operator=(const LongString &) = delete;
        const std::string text;
        mutable uint32_t refs = 1;
    };
    void setText(std::string s)
    {
        if (s.size() >= LongText)
            m_long = new LongString(std::move(s));
        else
            m_string = std::move(s);
    }
    void release()
    {
        if (m_long && --m_long->refs == 0)
            delete m_long;
        m_long = nullptr;
    }

    ValueType m_type = ValueType::Undefined;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    const LongString *m_long = nullptr;
    Object *m_object = nullptr; // the object; for a string, its origin
};

// Conversions as the original player does them for a file of `version`. Those that may run
// script (an object's valueOf or toString) go through the engine.
double toNumber(Engine &engine, const Value &v, int version);
std::string toString(Engine &engine, const Value &v, int version);
bool toBoolean(const Value &v, int version);
// Objects become their valueOf() (or toString() when `hintString`); primitives stay.
Value toPrimitive(Engine &engine, const Value &v, int version, bool hintString = false);
// Add2 takes each operand's valueOf (a version 6 Date's toString); text is added when either
// side is then a string, numbers otherwise. An operand whose valueOf gave an object adds as its
// toString's text ("[type Object]" when that gives none either) or as NaN.
Value toAddOperand(Engine &engine, const Value &v, int version);
std::string addOperandText(Engine &engine, const Value &v, const Value &primitive, int version);
double addOperandNumber(Engine &engine, const Value &primitive, int version);

// Primitive-only forms, for code that has no engine at hand (and for the ones above).
double stringToNumber(std::string_view s, int version);
std::string numberToString(double n);
// ECMA ToInt32 and ToUint32, as the bit operators use them.
int32_t toInt32(double n);
uint32_t toUint32(double n);
// ECMA ToInteger: truncation toward zero; NaN gives 0.
double toInteger(double n);

// "undefined", "null", "boolean", "number", "string", "object", "movieclip", "function".
const char *typeOf(const Value &v);

} // namespace swf::script
