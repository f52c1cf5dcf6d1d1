// Script objects: ordered properties with attribute flags, a prototype chain, getter/setter
// properties (addProperty), watch hooks, and functions (native or script).
//
// Adding a built-in class (Array, Color, Sound...): write one file per class, say
// `arrayclass.cpp`, with
//   - its native functions, each `Value name(NativeCall &call)`;
//   - a table `const NativeMethod methods[] = {{"push", arrayPush}, ...}`;
//   - `void installArray(Engine &engine)` that makes the prototype (engine.makeObject()),
//     registers the table on it (engine.defineMethods(proto, methods)), makes the constructor
//     (engine.makeConstructor("Array", arrayConstruct, proto)) and stores it on _global;
// then declare the install function in builtins.h and call it from installBuiltins().
// objectclass.cpp is the model. A class whose instances carry a state of their own (a date's
// time, an XML node) gives it to `this` in its constructor as a NativeState (giveNativeState),
// which is how the original player lets a script class extend a built-in: `new` makes a plain
// object, and the built-in constructor, reached through super(), gives it the state. The few
// objects whose C++ class is their state (clips, arrays, functions, fields) subclass Object
// (override getSpecial/setSpecial/markChildren and nativeKind), as ClipObject does.
//
// Objects are owned by the Heap and collected between frames (mark and sweep); code holds raw
// pointers only while a script runs, and everything kept across frames must be reachable from
// a root (the global object, the timelines' clip objects, Engine::addRootProvider).
#pragma once

#include "value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace swf::script {

class FunctionObject;
class Heap;

// Attribute bits as ASSetPropFlags numbers them. The higher bits keep a property from files
// older than the player version that brought it (as a later player hides its own additions
// from older movies until a script clears the bit); 0x100 hides one from version 6 files alone.
namespace PropFlags {
constexpr uint16_t DontEnum = 1, DontDelete = 2, ReadOnly = 4;
constexpr uint16_t Since6 = 0x80, Not6 = 0x100, Since7 = 0x400, Since8 = 0x1000, Since9 = 0x2000, Since10 = 0x4000;
// The bits that hide a property from files of `version`.
constexpr uint16_t hiddenFrom(int version)
{
    return uint16_t((version < 6 ? Since6 : 0) | (version == 6 ? Not6 : 0) | (version < 7 ? Since7 : 0) |
                    (version < 8 ? Since8 : 0) | (version < 9 ? Since9 : 0) | (version < 10 ? Since10 : 0));
}
} // namespace PropFlags

struct Property
{
    std::string name; // as first written (enumeration shows it so)
    Value value;
    Object *getter = nullptr; // addProperty: both or getter only
    Object *setter = nullptr;
    uint16_t flags = 0;
    bool hole = false; // deleted; "" is a name like any other
    bool isAccessor() const { return getter != nullptr; }
};

// Marks objects reachable from roots; the heap sweeps the rest.
class Marker
{
public:
    void mark(Object *o);
    void mark(const Value &v);

private:
    friend class Heap;
    std::vector<Object *> m_work;
};

// Properties all objects hold now, in every engine: a script that fills memory with them is
// stopped by them (ScriptLimits::MaxLiveProperties).
size_t liveProperties();

// The built-in state an object carries beside its properties; the object owns it. `kind()`
// names the class it belongs to: the address of the state class's own `Kind` array (compared,
// not read, so that no equal text elsewhere can pass for it).
class NativeState
{
public:
    virtual ~NativeState() = default;
    virtual const char *kind() const = 0;
    // Properties the state answers for (an XML node's firstChild): true when handled.
    virtual bool getSpecial(Engine &, Object &, std::string_view, Value &) { return false; }
    virtual bool setSpecial(Engine &, Object &, std::string_view, const Value &) { return false; }
    virtual void markChildren(Marker &) {}
};

class Object
{
public:
    explicit Object(Object *proto = nullptr) : m_proto(proto) {}
    virtual ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    // Class name for Object.prototype.toString ("[object Object]") and debugging.
    virtual const char *className() const { return "Object"; }
    virtual bool isFunction() const { return false; }
    virtual bool isClip() const { return false; }
    virtual bool isButton() const { return false; } // a button on the stage (ButtonObject)
    virtual bool isSuper() const { return false; } // the interpreter's `super` reference
    virtual bool isActivation() const { return false; } // a function call's locals

    Object *proto() const { return m_proto; }
    // __proto__'s attribute bits, as ASSetPropFlags sets them: a function's is kept from
    // version 5 files (Since6), which then see it inherit nothing.
    uint16_t protoFlags() const { return m_protoFlags; }
    void setProtoFlags(uint16_t flags) { m_protoFlags = flags; }
    // A read-only __proto__, as the original player keeps that of some built-in objects (Math,
    // Key, a Color): a script's write is ignored until ASSetPropFlags clears the bit.
    void lockProto() { m_protoFlags |= PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly; }
    // The prototype the movie's version sees (none when __proto__ is hidden from it).
    Object *visibleProto() const { return (m_protoFlags & m_hiddenFlags) ? nullptr : m_proto; }
    void setProto(Object *p)
    {
        m_proto = p;
        m_protoPrimitive = Value();
    }

    // The primitive of a Number, String or Boolean wrapper (undefined for other objects).
    const Value &primitive() const { return m_primitive; }
    void setPrimitive(Value v) { m_primitive = std::move(v); }

    // Whether the object has a built-in state (a wrapper's primitive, a date's time, a clip...);
    // a plain object has none until a built-in constructor gives it one, and keeps the first.
    bool hasNativeState() const { return m_state || !m_primitive.isUndefined() || nativeKind(); }
    NativeState *nativeState() const { return m_state.get(); }
    // Gives a plain object its state; false (and `state` dropped) when it has one already.
    bool adoptNativeState(std::unique_ptr<NativeState> state);

    // Own properties, found by name (without regard to ASCII case when the heap says so);
    // properties hidden from the movie's version are not found.
    Property *findOwn(std::string_view name);
    const Property *findOwn(std::string_view name) const;
    // Also those hidden from the movie's version (hasOwnProperty sees them).
    Property *findOwnAnyVersion(std::string_view name);
    // Own or inherited; `owner` gets the object that holds it.
    Property *find(std::string_view name, Object **owner = nullptr);
    bool has(Engine &engine, std::string_view name);

    // Reads a property the way GetMember does: special properties, own, then the prototype
    // chain; getters run with this object as `this`. Undefined when absent.
    Value get(Engine &engine, std::string_view name);
    // Writes as SetMember does: ReadOnly is kept, setters (own or inherited) run, watches
    // see the change; otherwise the property is made here.
    void set(Engine &engine, std::string_view name, const Value &value);
    // Sets or creates an own property with the given flags, without setters or watches (for
    // built-ins and the interpreter's own bookkeeping).
    void defineOwn(std::string_view name, const Value &value, uint16_t flags = 0);
    void defineAccessor(std::string_view name, Object *getter, Object *setter, uint16_t flags = 0);
    // delete: false when absent or DontDelete.
    virtual bool remove(Engine &engine, std::string_view name);

    // Own property names, in the order for..in gives them (newest first), optionally only
    // those without DontEnum.
    std::vector<std::string> ownKeys(bool enumerableOnly = true) const;
    // All properties a for..in visits, in its order: inherited then own, each name once.
    std::vector<std::string> enumerate(Engine &engine);
    size_t propertyCount() const { return m_props.size() - m_holes; }
    // Visits own properties oldest first.
    void forEachOwn(const std::function<void(Property &)> &fn);

    // watch/unwatch.
    void watch(std::string_view name, Object *callback, const Value &userData);
    bool unwatch(std::string_view name);

    // Hooks for objects whose properties are not plain slots (clips' _x, arrays' length...):
    // true when handled. Those of the native state come here.
    virtual bool getSpecial(Engine &engine, std::string_view name, Value &out)
    {
        return m_state && m_state->getSpecial(engine, *this, name, out);
    }
    virtual bool setSpecial(Engine &engine, std::string_view name, const Value &value)
    {
        return m_state && m_state->setSpecial(engine, *this, name, value);
    }
    // Special names for for..in (newest first) beyond the plain properties.
    virtual void specialKeys(Engine &, std::vector<std::string> &) {}
    virtual void markChildren(Marker &) {}

    void markAll(Marker &m);
    bool marked = false;

protected:
    // An object whose C++ class is its built-in state (a clip, an array, a function).
    virtual bool nativeKind() const { return false; }

private:
    friend class Heap;
    struct Watch
    {
        std::string name;
        Object *callback;
        Value userData;
    };
    std::string key(std::string_view name) const;

    Object *m_proto = nullptr;
    // What a script set __proto__ to when that was no object (null, a number): read back as set.
    Value m_protoPrimitive;
    uint16_t m_protoFlags = 0;
    Value m_primitive;
    std::unique_ptr<NativeState> m_state;
    std::vector<Property> m_props; // in creation order; deleted ones leave a hole
    std::unordered_map<std::string, uint32_t> m_index; // key -> slot
    size_t m_holes = 0;
    std::vector<Watch> m_watches;
    bool m_caseInsensitive = true;
    uint16_t m_hiddenFlags = 0; // PropFlags::hiddenFrom(the movie's version)
};

// The state of a class whose objects keep everything in their properties (a LoadVars' variables)
// but are of that class all the same: such an object takes no other class's state.
struct ClassState final : NativeState
{
    explicit ClassState(const char *className) : className(className) {}
    const char *kind() const override { return className; }
    const char *className;
};

// The state of class T (a NativeState with `static constexpr char Kind[]`) that `o`
// carries; nullptr for any other object.
template <class T>
T *nativeStateOf(const Object *o)
{
    NativeState *s = o ? o->nativeState() : nullptr;
    return s && s->kind() == T::Kind ? static_cast<T *>(s) : nullptr;
}

// A native function gets its arguments, `this` and the engine.
struct NativeCall
{
    Engine &engine;
    Value thisValue;
    std::span<const Value> args;
    FunctionObject *callee = nullptr;
    int version = 6;               // of the calling code
    bool constructing = false;     // called by `new`
    Value arg(size_t i) const { return i < args.size() ? args[i] : Value(); }
    size_t count() const { return args.size(); }
    // `this` as an object (nullptr for primitives and undefined); a clip reference gives the clip
    // now at its path (nullptr when none is).
    Object *thisObject() const;
    // Argument i as an object, clips resolved as for `this`.
    Object *object(size_t i) const;
    double number(size_t i) const;
    std::string string(size_t i) const;
};
using NativeFunction = Value (*)(NativeCall &call);

// A built-in constructor's state for its `this`, made by `new` or reached through super():
// the state given, or nullptr when `this` is no object or has a built-in state already (which it
// keeps; the constructor then does nothing to it).
template <class T, class... Args>
T *giveNativeState(NativeCall &call, Args &&...args)
{
    Object *self = call.constructing ? call.thisObject() : nullptr;
    if (!self || self->hasNativeState())
        return nullptr;
    auto state = std::make_unique<T>(std::forward<Args>(args)...);
    T *given = state.get();
    self->adoptNativeState(std::move(state));
    return given;
}

struct NativeMethod
{
    const char *name;
    NativeFunction fn;
    uint16_t flags = PropFlags::DontEnum;
};

struct FunctionCode; // a DefineFunction's body, defined by the interpreter

class FunctionObject : public Object
{
public:
    explicit FunctionObject(Object *proto = nullptr) : Object(proto) { setProtoFlags(PropFlags::Since6); }
    const char *className() const override { return "Function"; }
    bool isFunction() const override { return true; }
    void markChildren(Marker &m) override;
    bool nativeKind() const override { return true; }

    std::string name;
    NativeFunction native = nullptr;
    // For constructors whose `new` differs from a plain call (Number("1") vs new Number(1)):
    // used by `new` when set.
    NativeFunction nativeConstruct = nullptr;
    std::shared_ptr<const FunctionCode> code;
    std::vector<Object *> scope; // the scope chain the function was defined in, outermost first
    Object *definedIn = nullptr; // the timeline's clip object at definition (its base target)
};

// Owns every script object. Collection runs between frames, never while a script runs.
class Heap
{
public:
    Heap() = default;
    ~Heap();
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;

    template <class T, class... Args>
    T *make(Args &&...args)
    {
        auto obj = std::make_unique<T>(std::forward<Args>(args)...);
        T *raw = obj.get();
        static_cast<Object *>(raw)->m_caseInsensitive = m_caseInsensitive;
        static_cast<Object *>(raw)->m_hiddenFlags = m_hiddenFlags;
        m_objects.push_back(std::move(obj));
        return raw;
    }

    // Names compare without regard to ASCII case (files of version 6 and below).
    void setCaseInsensitive(bool on) { m_caseInsensitive = on; }
    bool caseInsensitive() const { return m_caseInsensitive; }
    // The movie's version, for the properties hidden from older files.
    void setVersion(int version) { m_hiddenFlags = PropFlags::hiddenFrom(version); }

    size_t size() const { return m_objects.size(); }
    // Whether `o` is among the objects made since the heap's size was `mark` (no collection
    // runs while a script does).
    bool madeSince(size_t mark, const Object *o) const
    {
        for (size_t i = mark; i < m_objects.size(); ++i) {
            if (m_objects[i].get() == o)
                return true;
        }
        return false;
    }
    // Marks from the roots `markRoots` gives and frees the rest; returns how many were freed.
    size_t collect(const std::function<void(Marker &)> &markRoots);

private:
    std::vector<std::unique_ptr<Object>> m_objects;
    bool m_caseInsensitive = true;
    uint16_t m_hiddenFlags = 0;
};

} // namespace swf::script
