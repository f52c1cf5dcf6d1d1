// Global functions: trace, ASSetPropFlags, getTimer, isNaN, isFinite, parseInt, parseFloat...
#include "arrayclass.h"
#include "builtins.h"
#include "engine.h"
#include "interpreter.h"
#include "numberformat.h"
#include "urlcodec.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace swf::script {

namespace {

Value globalTrace(NativeCall &call)
{
    call.engine.trace(toString(call.engine, call.arg(0), call.version));
    return {};
}

Value globalGetTimer(NativeCall &call)
{
    return Value(std::floor(call.engine.movieTime()));
}

Value globalIsNaN(NativeCall &call)
{
    return Value(std::isnan(call.number(0)));
}

Value globalIsFinite(NativeCall &call)
{
    return Value(std::isfinite(call.number(0)));
}

Value globalParseInt(NativeCall &call)
{
    if (call.count() < 1)
        return Value(std::nan(""));
    // A String object gives its own text, whatever its toString says.
    const Object *wrapper = call.args[0].asObject();
    const std::string text = wrapper && wrapper->primitive().isString() ? wrapper->primitive().asString() : call.string(0);
    if (call.count() < 2)
        return Value(parseIntString(text));
    // A radix of 0 counts as none given; one outside 2..36 gives NaN (parseIntString checks).
    const double radix = std::trunc(call.number(1));
    if (!std::isfinite(radix) || std::fabs(radix) > 1000)
        return Value(std::nan(""));
    return Value(parseIntString(text, int(radix)));
}

Value globalParseFloat(NativeCall &call)
{
    if (call.count() < 1)
        return Value(std::nan(""));
    return Value(parseFloatString(call.string(0)));
}

Value globalEscape(NativeCall &call)
{
    if (call.count() < 1)
        return {};
    return Value(escapeString(call.string(0)));
}

Value globalUnescape(NativeCall &call)
{
    if (call.count() < 1)
        return {};
    return Value(unescapeString(call.string(0)));
}

// The names ASSetPropFlags works on: a comma-separated string, or an array's elements (an object
// that only looks like an array names nothing).
std::vector<std::string> propertyNames(NativeCall &call, const Value &list)
{
    std::vector<std::string> names;
    if (list.isString()) {
        std::string_view rest = list.asString();
        while (true) {
            const size_t comma = rest.find(',');
            names.emplace_back(rest.substr(0, comma));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    } else if (Object *array = asArray(list.asObject())) {
        const double length = toNumber(call.engine, array->get(call.engine, "length"), call.version);
        const int n = length > 0 && length < 1 << 20 ? int(length) : 0;
        for (int i = 0; i < n; ++i)
            names.push_back(toString(call.engine, array->get(call.engine, std::to_string(i)), call.version));
    }
    return names;
}

// ASSetPropFlags(object, names, set, clear): for each own property named (all of them when names
// is null), flags become (flags & ~clear) | set. Names that are not there are skipped.
Value globalASSetPropFlags(NativeCall &call)
{
    Object *target = call.object(0);
    if (!target || call.count() < 3)
        return {};
    const auto set = uint16_t(toInt32(call.number(2)) & 0xffff);
    const auto clear = uint16_t(call.count() > 3 ? toInt32(call.number(3)) & 0xffff : 0);
    auto apply = [&](Property &p) { p.flags = uint16_t((p.flags & ~clear) | set); };
    const Value list = call.arg(1);
    auto applyToProto = [&] { target->setProtoFlags(uint16_t((target->protoFlags() & ~clear) | set)); };
    if (list.isNull()) {
        target->forEachOwn(apply);
        applyToProto();
        return {};
    }
    for (const std::string &name : propertyNames(call, list)) {
        if (Property *p = target->findOwnAnyVersion(name))
            apply(*p);
        else if (call.engine.sameName(name, "__proto__"))
            applyToProto();
    }
    return {};
}

// A function object of its own (each time) over the native of that number; a constructor has
// a prototype object of its own, a plain native none.
Value nativeByNumber(Engine &engine, double classId, double index, bool constructor)
{
    Object *fn = engine.nativeFunction(int(classId), int(index));
    if (!fn || !fn->isFunction())
        return {};
    const auto *original = static_cast<const FunctionObject *>(fn);
    if (!original->native)
        return Value(fn);
    FunctionObject *wrapper = engine.makeNative(original->name, original->native);
    wrapper->nativeConstruct = original->nativeConstruct;
    if (constructor) {
        Object *proto = engine.makeObject();
        proto->defineOwn("constructor", Value(static_cast<Object *>(wrapper)), PropFlags::DontEnum);
        wrapper->defineOwn("prototype", Value(proto), PropFlags::DontEnum | PropFlags::DontDelete);
    }
    return Value(static_cast<Object *>(wrapper));
}

// ASnative(class, index): the player's built-in function of that number; ASconstructor the
// same, as a constructor with a prototype object of its own.
Value nativeByArguments(NativeCall &call, bool asConstructor)
{
    if (call.count() < 2)
        return {};
    const double classId = call.number(0);
    const double index = call.number(1);
    if (!std::isfinite(classId) || !std::isfinite(index))
        return {};
    return nativeByNumber(call.engine, classId, index, asConstructor);
}

Value globalASnative(NativeCall &call)
{
    return nativeByArguments(call, false);
}

Value globalASconstructor(NativeCall &call)
{
    return nativeByArguments(call, true);
}

// A digit before a name ("6name") keeps the property from files older than that version.
uint16_t versionBitsOf(char digit)
{
    switch (digit) {
    case '6': return PropFlags::Since6;
    case '7': return PropFlags::Since7;
    case '8': return PropFlags::Since8;
    case '9': return PropFlags::Since9;
    default: return 0;
    }
}

// Calls `define(target, name, native, flags)` for each name of "name,name..." (argument 2) with
// the natives of class (argument 1) numbered from `first` (argument 3) on.
template<typename Define>
Value setNatives(NativeCall &call, Define define)
{
    Object *target = call.object(0);
    const double classId = call.number(1);
    const double first = call.count() > 3 ? call.number(3) : 0;
    if (!target || !std::isfinite(classId) || !std::isfinite(first))
        return {};
    int index = int(first);
    const std::string names = call.string(2);
    for (size_t start = 0; start <= names.size() && index < 0x10000; ++index) {
        const size_t comma = std::min(names.find(',', start), names.size());
        std::string name = names.substr(start, comma - start);
        start = comma + 1;
        uint16_t flags = 0;
        if (name.size() > 1 && name[0] >= '0' && name[0] <= '9') {
            flags = versionBitsOf(name[0]);
            name.erase(0, 1);
        }
        Object *fn = nativeByNumber(call.engine, classId, index, false).asObject();
        if (!name.empty() && fn)
            define(target, name, fn, flags);
    }
    return {};
}

// ASSetNative(object, class, "name,name...", first): object's named properties become the natives
// of that class numbered from `first` on (a name given again keeps its first place).
Value globalASSetNative(NativeCall &call)
{
    return setNatives(call, [](Object *target, const std::string &name, Object *fn, uint16_t flags) {
        target->defineOwn(name, Value(fn), flags);
    });
}

// ASSetNativeAccessor(object, class, "name,name...", first): as ASSetNative, each named property
// becoming an accessor whose getter and setter are that one native (it tells them apart by
// its arguments).
Value globalASSetNativeAccessor(NativeCall &call)
{
    return setNatives(call, [](Object *target, const std::string &name, Object *fn, uint16_t flags) {
        target->defineAccessor(name, fn, fn, PropFlags::DontEnum | flags);
    });
}

// ASnative(102, 0) and (102, 1): the old case conversions, which change ASCII letters only, of
// `this` as text.
Value asciiCase(NativeCall &call, bool upper)
{
    std::string s = toString(call.engine, call.thisValue, call.version);
    for (char &c : s) {
        if (c >= 'a' && c <= 'z' && upper)
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && !upper)
            c = char(c - 'A' + 'a');
    }
    return Value(s);
}

Value nativeAsciiUpper(NativeCall &call)
{
    return asciiCase(call, true);
}

Value nativeAsciiLower(NativeCall &call)
{
    return asciiCase(call, false);
}

// ASnative(666, n): the Stage's properties as getter and setter functions.
Value stageProperty(NativeCall &call, const char *name, bool set)
{
    Object *stage = call.engine.prototypeOf("__stageState");
    if (!stage)
        return {};
    if (!set)
        return stage->get(call.engine, name);
    stage->set(call.engine, name, call.arg(0));
    return {};
}

#define STAGE_NATIVES(getName, setName, property)                                                                      \
    Value getName(NativeCall &call) { return stageProperty(call, property, false); }                                  \
    Value setName(NativeCall &call) { return stageProperty(call, property, true); }
STAGE_NATIVES(stageGetScaleMode, stageSetScaleMode, "scaleMode")
STAGE_NATIVES(stageGetAlign, stageSetAlign, "align")
STAGE_NATIVES(stageGetWidth, stageSetWidth, "width")
STAGE_NATIVES(stageGetHeight, stageSetHeight, "height")
STAGE_NATIVES(stageGetShowMenu, stageSetShowMenu, "showMenu")
#undef STAGE_NATIVES

struct NumberedNative
{
    int classId;
    int index;
    const char *name;
    NativeFunction fn;
};

// Natives that scripts reach only by number.
// ASnative(2, 0): whether the function that calls it was called by `new`.
Value nativeCalledAsConstructor(NativeCall &call)
{
    return Value(call.engine.interpreter().runningConstructor());
}

const NumberedNative numberedNatives[] = {
    {2, 0, "isConstructor", nativeCalledAsConstructor},
    {102, 0, "toUpperCase", nativeAsciiUpper}, {102, 1, "toLowerCase", nativeAsciiLower},
    {666, 1, "scaleMode", stageGetScaleMode},  {666, 2, "scaleMode", stageSetScaleMode},
    {666, 3, "align", stageGetAlign},          {666, 4, "align", stageSetAlign},
    {666, 5, "width", stageGetWidth},          {666, 6, "width", stageSetWidth},
    {666, 7, "height", stageGetHeight},        {666, 8, "height", stageSetHeight},
    {666, 9, "showMenu", stageGetShowMenu},    {666, 10, "showMenu", stageSetShowMenu},
};

// The stage is drawn after every tick anyway; an extra redraw inside an event changes nothing
// a script can see.
Value globalUpdateAfterEvent(NativeCall &)
{
    return {};
}

const NativeMethod globalFunctions[] = {
    {"trace", globalTrace},
    {"getTimer", globalGetTimer},
    {"isNaN", globalIsNaN},
    {"isFinite", globalIsFinite},
    {"parseInt", globalParseInt},
    {"parseFloat", globalParseFloat},
    {"escape", globalEscape},
    {"unescape", globalUnescape},
    {"ASSetPropFlags", globalASSetPropFlags},
    {"ASnative", globalASnative},
    {"ASconstructor", globalASconstructor},
    {"ASSetNative", globalASSetNative},
    {"ASSetNativeAccessor", globalASSetNativeAccessor},
    {"updateAfterEvent", globalUpdateAfterEvent},
};

// Where the numbered natives live, by the path a script would use to reach them.
struct NativeNumber
{
    int classId;
    int index;
    const char *path;
};

const NativeNumber nativeNumbers[] = {
    {100, 0, "escape"},
    {100, 1, "unescape"},
    {100, 2, "parseInt"},
    {100, 3, "parseFloat"},
    {101, 0, "Object.prototype.watch"},
    {101, 1, "Object.prototype.unwatch"},
    {101, 2, "Object.prototype.addProperty"},
    {101, 3, "Object.prototype.valueOf"},
    {101, 4, "Object.prototype.toString"},
    {101, 5, "Object.prototype.hasOwnProperty"},
    {101, 6, "Object.prototype.isPrototypeOf"},
    {101, 7, "Object.prototype.isPropertyEnumerable"},
    {101, 8, "Object.registerClass"},
    {106, 0, "Number.prototype.valueOf"},
    {106, 1, "Number.prototype.toString"},
    {106, 2, "Number"},
    {107, 0, "Boolean.prototype.valueOf"},
    {107, 1, "Boolean.prototype.toString"},
    {107, 2, "Boolean"},
    {103, 0, "Date.prototype.getFullYear"},
    {103, 1, "Date.prototype.getYear"},
    {103, 2, "Date.prototype.getMonth"},
    {103, 3, "Date.prototype.getDate"},
    {103, 4, "Date.prototype.getDay"},
    {103, 5, "Date.prototype.getHours"},
    {103, 6, "Date.prototype.getMinutes"},
    {103, 7, "Date.prototype.getSeconds"},
    {103, 8, "Date.prototype.getMilliseconds"},
    {103, 9, "Date.prototype.setFullYear"},
    {103, 10, "Date.prototype.setMonth"},
    {103, 11, "Date.prototype.setDate"},
    {103, 12, "Date.prototype.setHours"},
    {103, 13, "Date.prototype.setMinutes"},
    {103, 14, "Date.prototype.setSeconds"},
    {103, 15, "Date.prototype.setMilliseconds"},
    {103, 16, "Date.prototype.getTime"},
    {103, 17, "Date.prototype.setTime"},
    {103, 18, "Date.prototype.getTimezoneOffset"},
    {103, 19, "Date.prototype.toString"},
    {103, 20, "Date.prototype.setYear"},
    {103, 128, "Date.prototype.getUTCFullYear"},
    {103, 129, "Date.prototype.getUTCYear"},
    {103, 130, "Date.prototype.getUTCMonth"},
    {103, 131, "Date.prototype.getUTCDate"},
    {103, 132, "Date.prototype.getUTCDay"},
    {103, 133, "Date.prototype.getUTCHours"},
    {103, 134, "Date.prototype.getUTCMinutes"},
    {103, 135, "Date.prototype.getUTCSeconds"},
    {103, 136, "Date.prototype.getUTCMilliseconds"},
    {103, 256, "Date"},
    {103, 257, "Date.UTC"},
    {200, 0, "Math.abs"},
    {200, 1, "Math.min"},
    {200, 2, "Math.max"},
    {200, 3, "Math.sin"},
    {200, 4, "Math.cos"},
    {200, 5, "Math.atan2"},
    {200, 6, "Math.tan"},
    {200, 7, "Math.exp"},
    {200, 8, "Math.log"},
    {200, 9, "Math.sqrt"},
    {200, 10, "Math.round"},
    {200, 11, "Math.random"},
    {200, 12, "Math.floor"},
    {200, 13, "Math.ceil"},
    {200, 14, "Math.atan"},
    {200, 15, "Math.asin"},
    {200, 16, "Math.acos"},
    {200, 17, "Math.pow"},
    {200, 18, "isNaN"},
    {200, 19, "isFinite"},
    {252, 0, "Array"},
    {251, 3, "String.prototype.toUpperCase"},
    {901, 0, "MovieClip.prototype.createEmptyMovieClip"},
    {251, 4, "String.prototype.toLowerCase"},
};

} // namespace

void installGlobals(Engine &engine)
{
    engine.defineMethods(engine.global(), globalFunctions);
}

void installNativeNumbers(Engine &engine)
{
    for (const NativeNumber &n : nativeNumbers) {
        Object *o = engine.global();
        std::string_view path = n.path;
        while (o && !path.empty()) {
            const size_t dot = path.find('.');
            // The number reaches a method hidden from the movie's version too.
            const Property *p = o->findOwnAnyVersion(path.substr(0, dot));
            o = p && !p->getter ? p->value.asObject() : o->get(engine, path.substr(0, dot)).asObject();
            path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        }
        if (o && o->isFunction())
            engine.registerNative(n.classId, n.index, o);
    }
    for (const NumberedNative &n : numberedNatives)
        engine.registerNative(n.classId, n.index, engine.makeNative(n.name, n.fn));
}

} // namespace swf::script
