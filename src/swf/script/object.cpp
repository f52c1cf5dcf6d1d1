#include "object.h"
#include "format/asciicase.h"

#include <atomic>

#include "clip.h"
#include "engine.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace swf::script {

namespace {

bool isProtoName(std::string_view name, bool caseInsensitive)
{
    if (name.size() != 9)
        return false;
    if (!caseInsensitive)
        return name == "__proto__";
    static constexpr std::string_view p = "__proto__";
    for (size_t i = 0; i < 9; ++i) {
        if (asciiLower(name[i]) != p[i])
            return false;
    }
    return true;
}

} // namespace

void Marker::mark(Object *o)
{
    if (o && !o->marked) {
        o->marked = true;
        m_work.push_back(o);
    }
}

void Marker::mark(const Value &v)
{
    mark(v.asObject());
    mark(v.origin());
}

std::string Object::key(std::string_view name) const
{
    std::string k(name);
    if (m_caseInsensitive) {
        for (char &c : k)
            c = asciiLower(c);
    }
    return k;
}

Property *Object::findOwn(std::string_view name)
{
    const auto it = m_index.find(key(name));
    if (it == m_index.end() || (m_props[it->second].flags & m_hiddenFlags))
        return nullptr;
    return &m_props[it->second];
}

const Property *Object::findOwn(std::string_view name) const
{
    const auto it = m_index.find(key(name));
    if (it == m_index.end() || (m_props[it->second].flags & m_hiddenFlags))
        return nullptr;
    return &m_props[it->second];
}

Property *Object::findOwnAnyVersion(std::string_view name)
{
    const auto it = m_index.find(key(name));
    return it == m_index.end() ? nullptr : &m_props[it->second];
}

Property *Object::find(std::string_view name, Object **owner)
{
    // A prototype loop is possible (__proto__ is writable): the walk stops after a bound.
    Object *o = this;
    for (int hops = 0; o && hops < 256; ++hops, o = o->visibleProto()) {
        if (Property *p = o->findOwn(name)) {
            if (owner)
                *owner = o;
            return p;
        }
    }
    return nullptr;
}

bool Object::has(Engine &engine, std::string_view name)
{
    Value dummy;
    if (isProtoName(name, m_caseInsensitive))
        return visibleProto() != nullptr;
    Object *o = this;
    for (int hops = 0; o && hops < 256; ++hops, o = o->visibleProto()) {
        if (o->getSpecial(engine, name, dummy) || o->findOwn(name))
            return true;
    }
    return false;
}

Value Object::get(Engine &engine, std::string_view name)
{
    if (isProtoName(name, m_caseInsensitive))
        return m_proto ? (visibleProto() ? Value(m_proto) : Value()) : m_protoPrimitive;
    Object *o = this;
    for (int hops = 0; o && hops < 256; ++hops, o = o->visibleProto()) {
        Value special;
        if (o->getSpecial(engine, name, special))
            return special;
        if (Property *p = o->findOwn(name)) {
            if (p->getter)
                return engine.callFunction(p->getter, Value(this), {});
            return p->value;
        }
    }
    return {};
}

void Object::set(Engine &engine, std::string_view name, const Value &value)
{
    if (isProtoName(name, m_caseInsensitive)) {
        if (m_protoFlags & PropFlags::ReadOnly)
            return;
        m_proto = value.asObject();
        m_protoPrimitive = m_proto ? Value() : value;
        return;
    }
    if (setSpecial(engine, name, value))
        return;
    Value stored = value;
    if (!m_watches.empty()) {
        const std::string k = key(name);
        for (const Watch &w : m_watches) {
            if (key(w.name) != k)
                continue;
            Property *own = findOwn(name);
            const Value old = own && !own->getter ? own->value : Value();
            const Value args[] = {Value(std::string(name)), old, value, w.userData};
            stored = engine.callFunction(w.callback, Value(this), args);
            break;
        }
    }
    Object *owner = nullptr;
    Property *p = nullptr;
    if (Property *own = findOwnAnyVersion(name)) {
        // An own property hidden from this version still takes the write. One hidden by the
        // version 7 bit keeps its bits (and stays hidden); any other gives way to a plain one.
        if (own->flags & m_hiddenFlags & ~PropFlags::Since7) {
            defineOwn(name, stored, 0);
            return;
        }
        p = own;
        owner = this;
    } else {
        // Inherited setters hidden by the version 6 and 7 bits still run; later ones do not.
        const uint16_t hidden = m_hiddenFlags & ~(PropFlags::Not6 | PropFlags::Since7);
        Object *o = visibleProto();
        for (int hops = 0; o && hops < 256 && !p; ++hops, o = o->visibleProto()) {
            Property *q = o->findOwnAnyVersion(name);
            if (q && !(q->flags & hidden)) {
                p = q;
                owner = o;
            }
        }
    }
    if (p) {
        if (p->getter) {
            // A property made by addProperty: its setter runs, inherited or not; one without a
            // setter is read-only.
            if (p->setter)
                engine.callFunction(p->setter, Value(this), std::span<const Value>(&stored, 1));
            return;
        }
        if (owner == this) {
            if (!(p->flags & PropFlags::ReadOnly))
                p->value = stored;
            return;
        }
    }
    defineOwn(name, stored, 0);
}

namespace {
std::atomic<size_t> g_liveProperties{0};
}

size_t liveProperties()
{
    return g_liveProperties.load(std::memory_order_relaxed);
}

Object::~Object()
{
    g_liveProperties.fetch_sub(propertyCount(), std::memory_order_relaxed);
}

void Object::defineOwn(std::string_view name, const Value &value, uint16_t flags)
{
    std::string k = key(name);
    const auto it = m_index.find(k);
    if (it != m_index.end()) {
        Property &p = m_props[it->second];
        p.value = value;
        p.getter = p.setter = nullptr;
        p.flags = flags;
        return;
    }
    m_index.emplace(std::move(k), uint32_t(m_props.size()));
    m_props.push_back(Property{std::string(name), value, nullptr, nullptr, flags});
    g_liveProperties.fetch_add(1, std::memory_order_relaxed);
}

void Object::defineAccessor(std::string_view name, Object *getter, Object *setter, uint16_t flags)
{
    defineOwn(name, Value(), flags);
    Property *p = findOwnAnyVersion(name);
    p->getter = getter;
    p->setter = setter;
}

bool Object::remove(Engine &, std::string_view name)
{
    const auto it = m_index.find(key(name));
    if (it == m_index.end())
        return false;
    Property &p = m_props[it->second];
    if (p.flags & PropFlags::DontDelete)
        return false;
    p = Property{};
    p.hole = true;
    ++m_holes;
    g_liveProperties.fetch_sub(1, std::memory_order_relaxed);
    m_index.erase(it);
    // Compact once holes dominate, so a loop that adds and deletes does not grow forever.
    if (m_holes > 16 && m_holes * 2 > m_props.size()) {
        std::vector<Property> kept;
        kept.reserve(m_props.size() - m_holes);
        for (Property &q : m_props) {
            if (!q.hole)
                kept.push_back(std::move(q));
        }
        m_props = std::move(kept);
        m_index.clear();
        for (uint32_t i = 0; i < m_props.size(); ++i)
            m_index.emplace(key(m_props[i].name), i);
        m_holes = 0;
    }
    return true;
}

std::vector<std::string> Object::ownKeys(bool enumerableOnly) const
{
    std::vector<std::string> keys;
    keys.reserve(m_props.size() - m_holes);
    for (auto it = m_props.rbegin(); it != m_props.rend(); ++it) {
        if (it->hole)
            continue;
        if ((enumerableOnly && (it->flags & PropFlags::DontEnum)) || (it->flags & m_hiddenFlags))
            continue;
        keys.push_back(it->name);
    }
    return keys;
}

// for..in as the original player runs it: it walks the object, then each prototype, each from
// the oldest property on (the named children a clip or button shows first), and pushes every
// name; the loop pops them, so the farthest prototype's come first, and each object's newest
// first. A name an object nearer the start has hides it further on, hidden or not.
std::vector<std::string> Object::enumerate(Engine &engine)
{
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    Object *o = this;
    for (int hops = 0; o && hops < 256; ++hops, o = o->visibleProto()) {
        std::vector<std::string> names;
        for (auto it = o->m_props.rbegin(); it != o->m_props.rend(); ++it) {
            if (it->hole || (it->flags & o->m_hiddenFlags))
                continue;
            if (it->flags & PropFlags::DontEnum) {
                seen.insert(key(it->name));
                continue;
            }
            names.push_back(it->name);
        }
        o->specialKeys(engine, names);
        std::vector<std::string> level;
        for (std::string &n : names) {
            if (seen.insert(key(n)).second)
                level.push_back(std::move(n));
        }
        out.insert(out.begin(), std::make_move_iterator(level.begin()), std::make_move_iterator(level.end()));
    }
    return out;
}

void Object::forEachOwn(const std::function<void(Property &)> &fn)
{
    for (Property &p : m_props) {
        if (!p.hole)
            fn(p);
    }
}

void Object::watch(std::string_view name, Object *callback, const Value &userData)
{
    const std::string k = key(name);
    for (Watch &w : m_watches) {
        if (key(w.name) == k) {
            w.callback = callback;
            w.userData = userData;
            return;
        }
    }
    m_watches.push_back(Watch{std::string(name), callback, userData});
}

bool Object::unwatch(std::string_view name)
{
    const std::string k = key(name);
    const auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const Watch &w) { return key(w.name) == k; });
    if (it == m_watches.end())
        return false;
    m_watches.erase(it);
    return true;
}

bool Object::adoptNativeState(std::unique_ptr<NativeState> state)
{
    if (hasNativeState())
        return false;
    m_state = std::move(state);
    return true;
}

void Object::markAll(Marker &m)
{
    m.mark(m_proto);
    m.mark(m_primitive);
    if (m_state)
        m_state->markChildren(m);
    for (const Property &p : m_props) {
        m.mark(p.value);
        m.mark(p.getter);
        m.mark(p.setter);
    }
    for (const Watch &w : m_watches) {
        m.mark(w.callback);
        m.mark(w.userData);
    }
    markChildren(m);
}

Object *NativeCall::thisObject() const
{
    return thisValue.isMovieClip() ? engine.resolveClip(thisValue) : thisValue.asObject();
}

Object *NativeCall::object(size_t i) const
{
    const Value v = arg(i);
    return v.isMovieClip() ? engine.resolveClip(v) : v.asObject();
}

double NativeCall::number(size_t i) const
{
    return toNumber(engine, arg(i), version);
}

std::string NativeCall::string(size_t i) const
{
    return toString(engine, arg(i), version);
}

void FunctionObject::markChildren(Marker &m)
{
    for (Object *o : scope)
        m.mark(o);
    m.mark(definedIn);
}

Heap::~Heap()
{
    // Objects point at each other; none looks at another while being destroyed.
    m_objects.clear();
}

size_t Heap::collect(const std::function<void(Marker &)> &markRoots)
{
    for (auto &o : m_objects)
        o->marked = false;
    Marker m;
    markRoots(m);
    while (!m.m_work.empty()) {
        Object *o = m.m_work.back();
        m.m_work.pop_back();
        o->markAll(m);
    }
    const size_t before = m_objects.size();
    std::erase_if(m_objects, [](const std::unique_ptr<Object> &o) { return !o->marked; });
    return before - m_objects.size();
}

} // namespace swf::script
