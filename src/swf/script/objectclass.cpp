// Object: the root of every prototype chain. The model for a built-in class: native functions,
// a table of them, and an install function that registers the table on the prototype.
#include "builtins.h"
#include "engine.h"

namespace swf::script {

namespace {

Value objectConstruct(NativeCall &call)
{
    // Object(v) wraps or returns an object; new Object() makes a plain one.
    const Value v = call.arg(0);
    if (v.isObject())
        return v;
    if (v.isString() || v.isNumber() || v.isBoolean()) {
        // The wrapper takes the class's prototype as it is now: one a script replaced by a
        // number leaves it inheriting nothing.
        Engine &e = call.engine;
        const char *cls = v.isString() ? "String" : v.isNumber() ? "Number" : "Boolean";
        Object *ctor = e.global()->get(e, cls).asObject();
        const Value proto = ctor ? ctor->get(e, "prototype") : Value(e.toObject(v));
        Object *wrapper = e.makeObject(proto.asObject());
        if (!proto.isObject())
            wrapper->set(e, "__proto__", proto);
        wrapper->setPrimitive(v);
        return Value(wrapper);
    }
    if (call.constructing && call.thisObject())
        return call.thisValue;
    return Value(call.engine.makeObject());
}

Value objectToString(NativeCall &call)
{
    Object *self = call.thisObject();
    if (self && self->isFunction())
        return Value("[type Function]");
    return Value("[object Object]");
}

Value objectValueOf(NativeCall &call)
{
    Object *self = call.thisObject();
    if (self && !self->primitive().isUndefined())
        return self->primitive();
    return call.thisValue;
}

Value objectHasOwnProperty(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() < 1)
        return Value(false);
    const std::string name = call.string(0);
    // A property kept from older files is still the object's own.
    if (self->findOwnAnyVersion(name))
        return Value(true);
    // __proto__ is a member of each object that has one.
    if (call.engine.sameName(name, "__proto__"))
        return Value(self->proto() || !self->get(call.engine, "__proto__").isUndefined());
    // A clip's properties and children belong to the display list, not to its object.
    Value special;
    return Value(!self->isClip() && self->getSpecial(call.engine, name, special));
}

Value objectIsPropertyEnumerable(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() < 1)
        return Value(false);
    const Property *p = self->findOwn(call.string(0));
    return Value(p && !(p->flags & PropFlags::DontEnum));
}

Value objectIsPrototypeOf(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *other = call.arg(0).asObject();
    if (!self || !other)
        return Value(false);
    int hops = 0;
    for (Object *p = other->proto(); p && hops < 256; p = p->proto(), ++hops) {
        if (p == self)
            return Value(true);
    }
    return Value(false);
}

// addProperty(name, getter, setter): false (and nothing added) for an empty name, a getter
// that is not a function, or a setter that is neither a function nor null.
Value objectAddProperty(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() < 2)
        return Value(false);
    const std::string name = call.string(0);
    Object *getter = call.arg(1).asObject();
    const Value setterValue = call.arg(2);
    Object *setter = setterValue.asObject();
    if (name.empty() || !getter || !getter->isFunction())
        return Value(false);
    if (setter && !setter->isFunction())
        return Value(false);
    if (!setter && !setterValue.isNull())
        return Value(false);
    const Property *old = self->findOwn(name);
    self->defineAccessor(name, getter, setter, old ? old->flags : 0);
    return Value(true);
}

Value objectWatch(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *fn = call.arg(1).asObject();
    if (!self || !fn || !fn->isFunction() || call.count() < 2)
        return Value(false);
    self->watch(call.string(0), fn, call.arg(2));
    return Value(true);
}

Value objectUnwatch(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() < 1)
        return Value(false);
    return Value(self->unwatch(call.string(0)));
}

// Object.registerClass(symbol, constructor): attachMovie of the symbol makes an instance of it.
Value objectRegisterClass(NativeCall &call)
{
    if (call.count() < 2)
        return Value(false);
    Object *registry = call.engine.prototypeOf("__registeredClasses");
    if (!registry) {
        registry = call.engine.makeObject();
        call.engine.setPrototypeOf("__registeredClasses", registry);
    }
    registry->defineOwn(call.string(0), call.arg(1));
    return Value(true);
}

const NativeMethod prototypeMethods[] = {
    {"toString", objectToString},
    {"toLocaleString", objectToString},
    {"valueOf", objectValueOf},
    // Hidden from version 5 files, which reach them through ASnative(101, n).
    {"hasOwnProperty", objectHasOwnProperty, PropFlags::DontEnum | PropFlags::Since6},
    {"isPropertyEnumerable", objectIsPropertyEnumerable, PropFlags::DontEnum | PropFlags::Since6},
    {"isPrototypeOf", objectIsPrototypeOf, PropFlags::DontEnum | PropFlags::Since6},
    {"addProperty", objectAddProperty},
    {"watch", objectWatch},
    {"unwatch", objectUnwatch},
};

const NativeMethod staticMethods[] = {
    {"registerClass", objectRegisterClass},
};

} // namespace

void installObjectClass(Engine &engine)
{
    Object *proto = engine.objectPrototype();
    engine.defineMethods(proto, prototypeMethods);
    FunctionObject *ctor = engine.makeConstructor("Object", objectConstruct, proto);
    // Unlike other classes' prototypes, Object's cannot be replaced.
    ctor->defineOwn("prototype", Value(proto), PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly);
    engine.defineMethods(ctor, staticMethods);
    engine.global()->defineOwn("Object", Value(ctor), PropFlags::DontEnum);
}

} // namespace swf::script
