#include "broadcaster.h"

#include "arrayclass.h"
#include "builtins.h"
#include "engine.h"

#include <vector>

namespace swf::script {

namespace {

// Listeners are found as `==` finds them: a string listener is the same as an equal string.
bool sameListener(NativeCall &call, const Value &a, const Value &b)
{
    // Clips by what their references stand for now, as `==` takes them: a clip made again at
    // the same path is the listener already there.
    if (a.isMovieClip() && b.isMovieClip()) {
        ClipObject *ca = call.engine.resolveClip(a);
        return ca ? ca == call.engine.resolveClip(b) : a.asObject() == b.asObject();
    }
    if (a.strictEquals(b))
        return true;
    if (a.isObject() || b.isObject()) {
        if (a.isObject() && b.isObject())
            return a.asObject() == b.asObject();
        const Value pa = toPrimitive(call.engine, a, call.version);
        const Value pb = toPrimitive(call.engine, b, call.version);
        if (pa.isObject() || pb.isObject())
            return false;
        return sameListener(call, pa, pb);
    }
    if (a.isNullish() || b.isNullish())
        return a.isNullish() && b.isNullish();
    if (a.isString() && b.isString())
        return a.asString() == b.asString();
    const double x = toNumber(call.engine, a, call.version);
    const double y = toNumber(call.engine, b, call.version);
    return x == y;
}

// addListener goes through the object's own removeListener and its list's push, as the
// original does, so scripts that replace either see them called.
Value broadcasterAddListener(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return Value(false);
    const Value listener = call.arg(0);
    call.engine.callMethod(call.thisValue, "removeListener", std::span<const Value>(&listener, 1));
    const Value list = self->get(call.engine, "_listeners");
    if (list.isObject())
        call.engine.callMethod(list, "push", std::span<const Value>(&listener, 1));
    return Value(true);
}

Value broadcasterRemoveListener(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return Value(false);
    const Value listValue = self->get(call.engine, "_listeners");
    Object *list = listValue.asObject();
    if (!list)
        return Value(false);
    const Value listener = call.arg(0);
    const int32_t n = arrayLength(call.engine, list);
    for (int32_t i = 0; i < n; ++i) {
        if (sameListener(call, arrayElement(call.engine, list, i), listener)) {
            const Value args[] = {Value(double(i)), Value(1)};
            call.engine.callMethod(listValue, "splice", args);
            return Value(true);
        }
    }
    return Value(false);
}

Value broadcasterBroadcastMessage(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() == 0)
        return {};
    const std::string message = call.string(0);
    // Nothing to tell (no list, or an empty one): undefined rather than true.
    if (arrayLength(call.engine, self->get(call.engine, "_listeners").asObject()) <= 0)
        return {};
    broadcast(call.engine, self, message, call.args.subspan(1));
    return Value(true);
}

Value broadcasterInitialize(NativeCall &call)
{
    if (Object *target = call.object(0))
        initializeBroadcaster(call.engine, target);
    return {};
}

Value broadcasterConstruct(NativeCall &call)
{
    return call.thisValue;
}

const NativeMethod staticMethods[] = {
    {"initialize", broadcasterInitialize},
    {"addListener", broadcasterAddListener},
    {"removeListener", broadcasterRemoveListener},
    {"broadcastMessage", broadcasterBroadcastMessage},
};

} // namespace

void initializeBroadcaster(Engine &engine, Object *target)
{
    Object *ctor = engine.global()->get(engine, "AsBroadcaster").asObject();
    Object *source = ctor ? ctor : nullptr;
    for (const char *name : {"addListener", "removeListener", "broadcastMessage"}) {
        Value fn = source ? source->get(engine, name) : Value();
        if (!fn.isObject()) {
            for (const NativeMethod &m : staticMethods) {
                if (std::string_view(m.name) == name)
                    fn = Value(static_cast<Object *>(engine.makeNative(m.name, m.fn)));
            }
        }
        target->defineOwn(name, fn, PropFlags::DontEnum);
    }
    target->defineOwn("_listeners", Value(static_cast<Object *>(makeArray(engine))), PropFlags::DontEnum);
}

bool broadcast(Engine &engine, Object *target, std::string_view message, std::span<const Value> args)
{
    if (!target)
        return false;
    Object *list = target->get(engine, "_listeners").asObject();
    if (!list)
        return false;
    // A listener that adds or removes listeners changes the list, not this round.
    std::vector<Value> listeners;
    const int32_t n = arrayLength(engine, list);
    for (int32_t i = 0; i < n && i < 100000; ++i)
        listeners.push_back(arrayElement(engine, list, i));
    for (const Value &listener : listeners) {
        Object *o = engine.toObject(listener);
        if (!o)
            continue;
        const Value fn = o->get(engine, message);
        if (Object *f = fn.asObject(); f && f->isFunction())
            engine.callFunction(f, listener, args);
    }
    return true;
}

void installBroadcaster(Engine &engine)
{
    // Version 5 files see a bare AsBroadcaster function: no prototype, no initialize.
    if (engine.version() < 6) {
        engine.global()->defineOwn("AsBroadcaster", Value(static_cast<Object *>(engine.makeNative("AsBroadcaster", broadcasterConstruct))),
                                   PropFlags::DontEnum);
        return;
    }
    Object *proto = engine.makeObject();
    FunctionObject *ctor = engine.makeConstructor("AsBroadcaster", broadcasterConstruct, proto);
    engine.defineMethods(ctor, staticMethods);
    engine.global()->defineOwn("AsBroadcaster", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
