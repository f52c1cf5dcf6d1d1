#include "broadcaster.h"

#include "arrayclass.h"
#include "builtins.h"
#include "engine.h"

#include <vector>

namespace swf::script {

namespace {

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
        if (arrayElement(call.engine, list, i).strictEquals(listener)) {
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
    if (!broadcast(call.engine, self, message, call.args.subspan(1)))
        return {};
    return Value(true);
}

Value broadcasterInitialize(NativeCall &call)
{
    if (Object *target = call.arg(0).asObject())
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
    Object *proto = engine.makeObject();
    FunctionObject *ctor = engine.makeConstructor("AsBroadcaster", broadcasterConstruct, proto);
    engine.defineMethods(ctor, staticMethods);
    engine.global()->defineOwn("AsBroadcaster", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
