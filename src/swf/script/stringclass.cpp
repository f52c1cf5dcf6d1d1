// String: the constructor, the wrapper objects and every method of Flash 6. Version 6 files
// count characters (their strings are UTF-8); version 5 files count bytes, and their split()
// only knows one-character separators.
#include "arrayclass.h"
#include "builtins.h"
#include "engine.h"
#include "stringclass.h"

#include <algorithm>
#include <cmath>

namespace swf::script {

namespace {

// A string as the characters a script indexes: code points for version 6 and later, bytes before.
struct Chars
{
    std::vector<uint32_t> units;
    bool unicode = true;

    Chars(std::string_view s, int version) : unicode(version >= 6)
    {
        units.reserve(s.size());
        if (!unicode) {
            for (char c : s)
                units.push_back(static_cast<unsigned char>(c));
            return;
        }
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
            if (c >= 0x80 && c < 0xC0)
                extra = 0; // a stray continuation byte stands for itself
            size_t j = i + 1;
            for (int k = 0; k < extra; ++k, ++j) {
                if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
                    cp = c; // broken sequence: the lead byte alone
                    j = i + 1;
                    break;
                }
                cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3Fu);
            }
            units.push_back(cp);
            i = j;
        }
    }

    int32_t size() const { return static_cast<int32_t>(units.size()); }

    std::string text(int32_t from, int32_t to) const
    {
        std::string out;
        from = std::clamp(from, 0, size());
        to = std::clamp(to, from, size());
        for (int32_t i = from; i < to; ++i)
            appendUnit(out, units[static_cast<size_t>(i)], unicode);
        return out;
    }

    int32_t find(const Chars &needle, int32_t from) const
    {
        return findUnits(units, needle.units, std::max(from, 0));
    }

    // The first place at or after `from` where `needle` occurs in `hay`; -1 for none. Linear
    // in both (Knuth-Morris-Pratt): a script may look for a long needle in a long text, which a
    // plain search takes the product of their lengths for.
    static int32_t findUnits(const std::vector<uint32_t> &hay, const std::vector<uint32_t> &needle, int32_t from)
    {
        const size_t n = hay.size(), m = needle.size();
        if (size_t(from) > n)
            return -1;
        if (m == 0)
            return from;
        std::vector<size_t> border(m, 0);
        for (size_t i = 1, k = 0; i < m; ++i) {
            while (k > 0 && needle[i] != needle[k])
                k = border[k - 1];
            if (needle[i] == needle[k])
                ++k;
            border[i] = k;
        }
        for (size_t i = size_t(from), k = 0; i < n; ++i) {
            while (k > 0 && hay[i] != needle[k])
                k = border[k - 1];
            if (hay[i] == needle[k])
                ++k;
            if (k == m)
                return int32_t(i + 1 - m);
        }
        return -1;
    }

    static void appendUnit(std::string &out, uint32_t cp, bool unicode)
    {
        if (!unicode || cp < 0x80) {
            out += static_cast<char>(cp & 0xFF);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
};

// `this` as a string: a wrapper's primitive, otherwise the value converted. Every method goes
// through the whole text (to count its characters), so a long one costs an action of the
// script's budget for each kilobyte: a loop of calls on a 64 MB text would run for hours.
std::string thisString(NativeCall &call)
{
    std::string s;
    if (Object *o = call.thisObject(); o && o->primitive().isString())
        s = o->primitive().asString();
    else
        s = toString(call.engine, call.thisValue, call.version);
    call.engine.chargeActions(s.size() / 1024);
    return s;
}

// An integer argument (NaN gives 0), or `fallback` when absent or undefined.
double integerArg(NativeCall &call, size_t i, double fallback)
{
    if (call.count() <= i || call.args[i].isUndefined())
        return fallback;
    const double n = call.number(i);
    return std::isnan(n) ? 0 : std::trunc(n);
}

int32_t clampIndex(double v, int32_t length)
{
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(length)));
}

uint32_t lowerOf(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x100 && c <= 0x17F && (c % 2 == 0) && c != 0x130 && c != 0x138)
        return c + 1;
    return c;
}

uint32_t upperOf(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    if (c >= 0x101 && c <= 0x17F && (c % 2 == 1) && c != 0x131 && c != 0x149 && c != 0x17F)
        return c - 1;
    return c;
}

Value mapCase(NativeCall &call, uint32_t (*fn)(uint32_t))
{
    const std::string s = thisString(call);
    Chars chars(s, call.version);
    std::string out;
    out.reserve(s.size());
    for (uint32_t &c : chars.units)
        Chars::appendUnit(out, (chars.unicode || c < 0x80) ? fn(c) : c, chars.unicode);
    return Value(out);
}

Value stringConstruct(NativeCall &call)
{
    const std::string s = call.count() > 0 ? call.string(0) : std::string();
    if (call.constructing && call.thisObject()) {
        Object *self = call.thisObject();
        if (self->hasNativeState())
            return call.thisValue; // super() from an object of another built-in class: it keeps that
        self->setPrimitive(Value(s));
        self->defineOwn("length", Value(double(Chars(s, call.version).size())), PropFlags::DontEnum | PropFlags::DontDelete);
        return call.thisValue;
    }
    return Value(s);
}

// On a String, its text; borrowed by any other object, that object as text ("_level0" for the
// root, "[type Function]" for a function). An object whose own conversion comes back here gets
// itself back rather than a loop.
Value stringToString(NativeCall &call)
{
    static int converting = 0;
    if (call.thisValue.isObject()) {
        Object *o = call.thisObject();
        if (o && o->primitive().isString())
            return o->primitive();
        if (converting > 0)
            return call.thisValue;
        ++converting;
        Value text(toString(call.engine, call.thisValue, call.version));
        --converting;
        return text;
    }
    return Value(toString(call.engine, call.thisValue, call.version));
}

Value stringCharAt(NativeCall &call)
{
    const Chars chars(thisString(call), call.version);
    const double i = integerArg(call, 0, 0);
    if (i < 0 || i >= chars.size())
        return Value("");
    return Value(chars.text(static_cast<int32_t>(i), static_cast<int32_t>(i) + 1));
}

Value stringCharCodeAt(NativeCall &call)
{
    const Chars chars(thisString(call), call.version);
    const double i = integerArg(call, 0, 0);
    if (i < 0 || i >= chars.size())
        return Value(std::nan(""));
    return Value(double(chars.units[static_cast<size_t>(i)]));
}

Value stringConcat(NativeCall &call)
{
    std::string s = thisString(call);
    for (size_t i = 0; i < call.count() && s.size() <= ScriptLimits::MaxStringBytes; ++i)
        s += call.string(i);
    return Value(s);
}

Value stringIndexOf(NativeCall &call)
{
    if (call.count() == 0)
        return Value(-1.0);
    const Chars chars(thisString(call), call.version);
    const Chars needle(call.string(0), call.version);
    const double start = integerArg(call, 1, 0);
    if (start > chars.size())
        return Value(needle.size() == 0 ? double(chars.size()) : -1.0);
    return Value(double(chars.find(needle, clampIndex(start, chars.size()))));
}

Value stringLastIndexOf(NativeCall &call)
{
    if (call.count() == 0)
        return Value(-1.0);
    const Chars chars(thisString(call), call.version);
    const Chars needle(call.string(0), call.version);
    const double start = integerArg(call, 1, chars.size());
    if (start < 0)
        return Value(-1.0);
    const int32_t last = std::min<int32_t>(clampIndex(start, chars.size()), chars.size() - needle.size());
    if (last < 0)
        return Value(-1.0);
    // The first match in the reversed text (up to the last place a match may start) is the last
    // one in the text.
    const size_t span = size_t(last) + needle.units.size();
    const std::vector<uint32_t> hay(chars.units.rend() - ptrdiff_t(span), chars.units.rend());
    const std::vector<uint32_t> reversed(needle.units.rbegin(), needle.units.rend());
    const int32_t at = Chars::findUnits(hay, reversed, 0);
    return Value(at < 0 ? -1.0 : double(int32_t(span) - at - int32_t(reversed.size())));
}

Value stringSlice(NativeCall &call)
{
    if (call.count() == 0)
        return {};
    const Chars chars(thisString(call), call.version);
    const int32_t n = chars.size();
    double start = integerArg(call, 0, 0);
    double end = integerArg(call, 1, n);
    if (start < 0)
        start += n;
    if (end < 0)
        end += n;
    const int32_t from = clampIndex(start, n);
    const int32_t to = clampIndex(end, n);
    return Value(to > from ? chars.text(from, to) : std::string());
}

Value stringSubstring(NativeCall &call)
{
    if (call.count() == 0)
        return Value(thisString(call));
    const Chars chars(thisString(call), call.version);
    const int32_t n = chars.size();
    int32_t from = clampIndex(integerArg(call, 0, 0), n);
    int32_t to = clampIndex(integerArg(call, 1, n), n);
    if (from > to)
        std::swap(from, to);
    return Value(chars.text(from, to));
}

Value stringSubstr(NativeCall &call)
{
    if (call.count() == 0)
        return Value(thisString(call));
    const Chars chars(thisString(call), call.version);
    const int32_t n = chars.size();
    double start = integerArg(call, 0, 0);
    if (start < 0)
        start = std::max(0.0, start + n);
    const int32_t from = clampIndex(start, n);
    const double count = integerArg(call, 1, n - from);
    if (count <= 0)
        return Value("");
    return Value(chars.text(from, clampIndex(from + count, n)));
}

// Version 5's split: an empty separator leaves the string whole, a limit of zero or less gives
// nothing (checked before an undefined separator is), and only one-character separators split.
// Pieces split() makes at most: a 64 MB string split into characters would take gigabytes.
constexpr double kMaxPieces = 1 << 20;

Value splitVersion5(NativeCall &call, const std::string &s, ArrayObject *out)
{
    const Value separator = call.arg(0);
    const bool hasLimit = call.count() > 1 && !call.args[1].isUndefined();
    const double limit = std::min(hasLimit ? integerArg(call, 1, 0) : 4294967295.0, kMaxPieces);
    const Chars chars(s, call.version);
    if (!separator.isUndefined()) {
        const Chars sep(call.string(0), call.version);
        if (sep.size() == 0) {
            out->push(Value(s));
            return Value(static_cast<Object *>(out));
        }
        if (limit <= 0)
            return Value(static_cast<Object *>(out));
        if (sep.size() > 1) {
            out->push(Value(s));
            return Value(static_cast<Object *>(out));
        }
        int32_t from = 0;
        while (out->length() < limit) {
            const int32_t at = chars.find(sep, from);
            out->push(Value(chars.text(from, at < 0 ? chars.size() : at)));
            if (at < 0)
                break;
            from = at + 1;
        }
        return Value(static_cast<Object *>(out));
    }
    if (limit > 0)
        out->push(Value(s));
    return Value(static_cast<Object *>(out));
}

// Version 6: an undefined separator leaves the string whole; an empty string gives one empty
// piece (none for an empty separator); a limit of zero or less gives nothing; an empty separator
// splits into characters.
Value splitPieces(NativeCall &call)
{
    const std::string s = thisString(call);
    ArrayObject *out = makeArray(call.engine);
    if (call.version <= 5)
        return splitVersion5(call, s, out);
    const Value separator = call.arg(0);
    if (separator.isUndefined()) {
        out->push(Value(s));
        return Value(static_cast<Object *>(out));
    }
    const Chars chars(s, call.version);
    const Chars sep(call.string(0), call.version);
    if (chars.size() == 0) {
        if (sep.size() > 0)
            out->push(Value(std::string()));
        return Value(static_cast<Object *>(out));
    }
    double limit = kMaxPieces;
    if (call.count() > 1 && !call.args[1].isUndefined()) {
        limit = std::min(integerArg(call, 1, 0), kMaxPieces);
        if (limit <= 0)
            return Value(static_cast<Object *>(out));
    }
    if (sep.size() == 0) {
        for (int32_t i = 0; i < chars.size() && out->length() < limit; ++i)
            out->push(Value(chars.text(i, i + 1)));
        return Value(static_cast<Object *>(out));
    }
    int32_t from = 0;
    while (out->length() < limit) {
        const int32_t at = chars.find(sep, from);
        out->push(Value(chars.text(from, at < 0 ? chars.size() : at)));
        if (at < 0)
            break;
        from = at + sep.size();
    }
    return Value(static_cast<Object *>(out));
}

// Each piece is an action of the script's budget.
Value stringSplit(NativeCall &call)
{
    const Value pieces = splitPieces(call);
    if (const ArrayObject *array = asArray(pieces.asObject()))
        call.engine.chargeActions(uint64_t(array->length()));
    return pieces;
}

Value stringToLowerCase(NativeCall &call)
{
    return mapCase(call, lowerOf);
}

Value stringToUpperCase(NativeCall &call)
{
    return mapCase(call, upperOf);
}

Value stringFromCharCode(NativeCall &call)
{
    std::string out;
    for (size_t i = 0; i < call.count(); ++i) {
        const uint32_t code = toUint32(call.number(i)) & 0xFFFFu;
        if (code == 0)
            break; // the player's strings end at a zero character
        Chars::appendUnit(out, code, call.version >= 6);
    }
    return Value(out);
}

const NativeMethod prototypeMethods[] = {
    {"toString", stringToString},       {"valueOf", stringToString},          {"charAt", stringCharAt},
    {"charCodeAt", stringCharCodeAt},   {"concat", stringConcat},             {"indexOf", stringIndexOf},
    {"lastIndexOf", stringLastIndexOf}, {"slice", stringSlice},               {"substring", stringSubstring},
    {"split", stringSplit},             {"substr", stringSubstr},             {"toLowerCase", stringToLowerCase},
    {"toUpperCase", stringToUpperCase},
};

const NativeMethod staticMethods[] = {
    {"fromCharCode", stringFromCharCode},
};

} // namespace

int32_t scriptStringLength(std::string_view s, int version)
{
    return Chars(s, version).size();
}

Object *makeStringObject(Engine &engine, const std::string &s)
{
    Object *proto = engine.prototypeOf("String");
    Object *o = engine.makeObject(proto);
    o->setPrimitive(Value(s));
    o->defineOwn("length", Value(double(scriptStringLength(s, engine.version()))), PropFlags::DontEnum | PropFlags::DontDelete);
    return o;
}

void installStringClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, prototypeMethods);
    FunctionObject *ctor = engine.makeConstructor("String", stringConstruct, proto);
    engine.defineMethods(ctor, staticMethods);
    engine.global()->defineOwn("String", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
