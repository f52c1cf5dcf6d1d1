// SharedObject.getLocal: a course's saved progress. Each object's `data` is written to the
// store set for the engine (flush(), and by the library's tick whenever it changed), read back
// the next time the movie asks for the same name.
#include "arrayclass.h"
#include "builtins.h"
#include "engine.h"
#include "sharedobject.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

namespace swf::script {

namespace {

constexpr int kMaxDepth = 64;
constexpr double kAutoFlushEveryMs = 2000;

class SharedObjectRegistry final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "SharedObjects"; }
    void markChildren(Marker &m) override
    {
        for (auto &[name, entry] : objects)
            m.mark(entry.object);
    }
    struct Entry
    {
        Object *object = nullptr;
        std::string written; // what the store holds now
    };
    std::shared_ptr<SharedObjectStore> store;
    std::string movie = "movie";
    std::map<std::string, Entry> objects;
    double lastAutoFlush = 0;
};

SharedObjectRegistry *registry(Engine &engine)
{
    return static_cast<SharedObjectRegistry *>(engine.prototypeOf("__sharedObjects"));
}

// ---- serialisation: a small tagged text format ----

void writeString(std::string &out, std::string_view s)
{
    out += std::to_string(s.size());
    out += ':';
    out += s;
}

void writeValue(Engine &engine, std::string &out, const Value &v, int depth, std::unordered_set<Object *> &seen)
{
    switch (v.type()) {
    case ValueType::Undefined: out += 'u'; return;
    case ValueType::Null: out += 'n'; return;
    case ValueType::Boolean: out += v.asBoolean() ? "t" : "f"; return;
    case ValueType::Number: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "d%.17g;", v.asNumber());
        out += buf;
        return;
    }
    case ValueType::String:
        out += 's';
        writeString(out, v.asString());
        return;
    case ValueType::MovieClip: out += 'u'; return; // clips are not data
    case ValueType::Object: break;
    }
    Object *o = v.asObject();
    // Functions, cycles and very deep nesting are left out.
    if (o->isFunction() || depth >= kMaxDepth || !seen.insert(o).second) {
        out += 'u';
        return;
    }
    std::vector<std::string> keys = o->ownKeys(true);
    std::reverse(keys.begin(), keys.end()); // oldest first, so reading back keeps the order
    if (ArrayObject *a = asArray(o)) {
        out += 'a';
        out += std::to_string(a->length());
        out += ',';
    } else {
        out += 'o';
    }
    out += std::to_string(keys.size());
    out += ':';
    for (const std::string &k : keys) {
        writeString(out, k);
        writeValue(engine, out, o->get(engine, k), depth + 1, seen);
    }
    seen.erase(o);
}

struct Reader
{
    std::string_view text;
    size_t pos = 0;
    bool failed = false;

    bool number(long long &n, char end)
    {
        const size_t stop = text.find(end, pos);
        if (stop == std::string_view::npos)
            return fail();
        const auto r = std::from_chars(text.data() + pos, text.data() + stop, n);
        if (r.ec != std::errc() || r.ptr != text.data() + stop)
            return fail();
        pos = stop + 1;
        return true;
    }
    bool string(std::string &s)
    {
        long long n = 0;
        if (!number(n, ':') || n < 0 || static_cast<size_t>(n) > text.size() - pos)
            return fail();
        s.assign(text.substr(pos, static_cast<size_t>(n)));
        pos += static_cast<size_t>(n);
        return true;
    }
    bool fail()
    {
        failed = true;
        return false;
    }
};

Value readValue(Engine &engine, Reader &r, int depth)
{
    if (r.failed || r.pos >= r.text.size() || depth > kMaxDepth) {
        r.fail();
        return {};
    }
    const char tag = r.text[r.pos++];
    switch (tag) {
    case 'u': return {};
    case 'n': return Value::null();
    case 't': return Value(true);
    case 'f': return Value(false);
    case 'd': {
        const size_t stop = r.text.find(';', r.pos);
        if (stop == std::string_view::npos || stop - r.pos > 40) {
            r.fail();
            return {};
        }
        const std::string digits(r.text.substr(r.pos, stop - r.pos));
        r.pos = stop + 1;
        char *end = nullptr;
        const double d = std::strtod(digits.c_str(), &end);
        if (end != digits.c_str() + digits.size())
            r.fail();
        return Value(d);
    }
    case 's': {
        std::string s;
        r.string(s);
        return Value(s);
    }
    case 'a':
    case 'o': {
        long long length = 0;
        if (tag == 'a' && !r.number(length, ','))
            return {};
        long long count = 0;
        if (!r.number(count, ':') || count < 0 || static_cast<size_t>(count) > r.text.size())
            return {};
        Object *o = tag == 'a' ? static_cast<Object *>(makeArray(engine)) : engine.makeObject();
        for (long long i = 0; i < count && !r.failed; ++i) {
            std::string key;
            if (!r.string(key))
                break;
            o->set(engine, key, readValue(engine, r, depth + 1));
        }
        if (tag == 'a')
            o->set(engine, "length", Value(double(length)));
        return Value(o);
    }
    default: r.fail(); return {};
    }
}

constexpr std::string_view kMagic = "LSO1\n";

std::string serialise(Engine &engine, Object *so)
{
    std::string out(kMagic);
    std::unordered_set<Object *> seen;
    writeValue(engine, out, so->get(engine, "data"), 0, seen);
    return out;
}

// Writes one object if it changed; false when the movie's quota would be passed.
bool flushEntry(Engine &engine, SharedObjectRegistry *reg, const std::string &name, SharedObjectRegistry::Entry &entry)
{
    if (!reg->store)
        return false;
    const std::string data = serialise(engine, entry.object);
    if (data == entry.written)
        return true;
    if (data.size() + reg->store->usage(reg->movie, name) > kSharedObjectQuota)
        return false;
    if (!reg->store->write(reg->movie, name, data))
        return false;
    entry.written = data;
    return true;
}

std::string nameOf(Engine &engine, Object *so)
{
    return toString(engine, so->get(engine, "__soName"), engine.version());
}

Value sharedObjectFlush(NativeCall &call)
{
    SharedObjectRegistry *reg = registry(call.engine);
    Object *so = call.thisObject();
    if (!reg || !so)
        return Value(false);
    const auto it = reg->objects.find(nameOf(call.engine, so));
    if (it == reg->objects.end())
        return Value(false);
    return Value(flushEntry(call.engine, reg, it->first, it->second));
}

Value sharedObjectGetSize(NativeCall &call)
{
    Object *so = call.thisObject();
    if (!so)
        return Value(0);
    return Value(double(serialise(call.engine, so).size() - kMagic.size()));
}

Value sharedObjectClear(NativeCall &call)
{
    SharedObjectRegistry *reg = registry(call.engine);
    Object *so = call.thisObject();
    if (!reg || !so)
        return {};
    so->set(call.engine, "data", Value(call.engine.makeObject()));
    const std::string name = nameOf(call.engine, so);
    if (reg->store)
        reg->store->remove(reg->movie, name);
    if (auto it = reg->objects.find(name); it != reg->objects.end())
        it->second.written = serialise(call.engine, so);
    return {};
}

Value sharedObjectNothing(NativeCall &)
{
    return {};
}

const NativeMethod prototypeMethods[] = {
    {"flush", sharedObjectFlush},
    {"getSize", sharedObjectGetSize},
    {"clear", sharedObjectClear},
    {"onStatus", sharedObjectNothing},
};

// Makes `so` the shared object `name` of the movie: its data comes from the store (a fresh
// object when there is none or it is damaged). False for a name the player refuses.
bool bindSharedObject(Engine &engine, SharedObjectRegistry *reg, Object *so, const std::string &name)
{
    if (!reg || !so || !isSafeObjectName(name))
        return false;
    so->defineOwn("__soName", Value(name), PropFlags::DontEnum | PropFlags::ReadOnly);
    Value data;
    std::string written;
    if (reg->store) {
        if (auto stored = reg->store->read(reg->movie, name); stored && stored->compare(0, kMagic.size(), kMagic) == 0) {
            Reader r{*stored, kMagic.size()};
            const Value v = readValue(engine, r, 0);
            // A damaged file gives a fresh start rather than half of the old data.
            if (!r.failed && v.isObject()) {
                data = v;
                written = *stored;
            }
        }
    }
    if (!data.isObject())
        data = Value(engine.makeObject());
    so->defineOwn("data", data, PropFlags::DontDelete);
    reg->objects[name] = {so, written.empty() ? serialise(engine, so) : written};
    return true;
}

// SharedObject.getLocal(name): one object per name. Called apart from the class (the function
// taken alone, ASnative(2106, 202)), it makes nothing and gives null.
Value sharedObjectGetLocal(NativeCall &call)
{
    SharedObjectRegistry *reg = registry(call.engine);
    Object *cls = call.thisObject();
    if (!reg || call.count() == 0 || !cls || !cls->isFunction())
        return Value::null();
    const std::string name = call.string(0);
    if (auto it = reg->objects.find(name); it != reg->objects.end())
        return Value(it->second.object);
    Object *so = call.engine.makeObject(call.engine.prototypeOf("SharedObject"));
    return bindSharedObject(call.engine, reg, so, name) ? Value(so) : Value::null();
}

// ASnative(2106, 204)(so, name, localPath, secure): what getLocal does to an object it made,
// done to `so`; true when the name is one the player takes.
Value sharedObjectBind(NativeCall &call)
{
    return Value(bindSharedObject(call.engine, registry(call.engine), call.object(0), call.string(1)));
}

const NativeMethod staticMethods[] = {
    {"getLocal", sharedObjectGetLocal},
};

Value sharedObjectConstruct(NativeCall &call)
{
    return call.thisValue;
}

} // namespace

void setSharedObjectStore(Engine &engine, std::shared_ptr<SharedObjectStore> store, const std::string &movieName)
{
    if (SharedObjectRegistry *reg = registry(engine)) {
        reg->store = std::move(store);
        reg->movie = storeNameForMovie(movieName);
    }
}

void flushSharedObjects(Engine &engine)
{
    SharedObjectRegistry *reg = registry(engine);
    if (!reg)
        return;
    for (auto &[name, entry] : reg->objects)
        flushEntry(engine, reg, name, entry);
}

void autoFlushSharedObjects(Engine &engine, double nowMs)
{
    SharedObjectRegistry *reg = registry(engine);
    if (!reg || reg->objects.empty() || nowMs - reg->lastAutoFlush < kAutoFlushEveryMs)
        return;
    reg->lastAutoFlush = nowMs;
    flushSharedObjects(engine);
}

void installSharedObjectClass(Engine &engine)
{
    auto *reg = engine.heap().make<SharedObjectRegistry>(nullptr);
    engine.setPrototypeOf("__sharedObjects", reg);
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, prototypeMethods);
    FunctionObject *ctor = engine.makeConstructor("SharedObject", sharedObjectConstruct, proto);
    engine.defineMethods(ctor, staticMethods);
    engine.global()->defineOwn("SharedObject", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
    engine.registerNative(2106, 202, ctor->get(engine, "getLocal").asObject());
    engine.registerNative(2106, 204, engine.makeNative("getLocal", sharedObjectBind));
}

} // namespace swf::script
