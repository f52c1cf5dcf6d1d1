// Number and Boolean: the conversion functions, their wrapper objects and constants.
#include "builtins.h"
#include "engine.h"
#include "numberformat.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace swf::script {

namespace {

double thisNumber(NativeCall &call)
{
    if (Object *o = call.thisObject(); o && o->primitive().isNumber())
        return o->primitive().asNumber();
    if (call.thisValue.isNumber())
        return call.thisValue.asNumber();
    return toNumber(call.engine, call.thisValue, call.version);
}

Value numberConstruct(NativeCall &call)
{
    const double n = call.count() > 0 ? call.number(0) : 0.0;
    if (call.constructing && call.thisObject()) {
        // One with a built-in state already (super() from another class's object) keeps it.
        if (!call.thisObject()->hasNativeState())
            call.thisObject()->setPrimitive(Value(n));
        return call.thisValue;
    }
    return Value(n);
}

// Like valueOf, toString gives undefined on an object that holds no number.
Value numberToString(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!call.thisValue.isNumber() && !(o && o->primitive().isNumber()))
        return {};
    const double n = thisNumber(call);
    int radix = 10;
    if (call.count() > 0 && !call.args[0].isUndefined())
        radix = toInt32(call.number(0));
    return Value(formatNumberRadix(n, radix));
}

// valueOf of an object that holds no number (Number.prototype itself) is undefined: version 5
// files see Number.prototype equal null.
Value numberValueOf(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!call.thisValue.isNumber() && !(o && o->primitive().isNumber()))
        return {};
    return Value(thisNumber(call));
}

const NativeMethod numberMethods[] = {
    {"toString", numberToString},
    {"valueOf", numberValueOf},
};

bool thisBoolean(NativeCall &call)
{
    if (Object *o = call.thisObject(); o && o->primitive().isBoolean())
        return o->primitive().asBoolean();
    return toBoolean(call.thisValue, call.version);
}

Value booleanConstruct(NativeCall &call)
{
    const bool b = call.count() > 0 && toBoolean(call.args[0], call.version);
    if (call.constructing && call.thisObject()) {
        // One with a built-in state already (super() from another class's object) keeps it.
        if (!call.thisObject()->hasNativeState())
            call.thisObject()->setPrimitive(Value(b));
        return call.thisValue;
    }
    if (call.count() == 0)
        return {}; // Boolean() with nothing gives undefined
    return Value(b);
}

// On anything but a boolean or its wrapper (a Number made by Number's constructor, say) the
// Boolean methods give undefined.
bool isBooleanThis(NativeCall &call)
{
    const Object *o = call.thisObject();
    return call.thisValue.isBoolean() || (o && o->primitive().isBoolean());
}

Value booleanToString(NativeCall &call)
{
    if (!isBooleanThis(call))
        return {};
    return Value(thisBoolean(call) ? "true" : "false");
}

Value booleanValueOf(NativeCall &call)
{
    if (!isBooleanThis(call))
        return {};
    return Value(thisBoolean(call));
}

const NativeMethod booleanMethods[] = {
    {"toString", booleanToString},
    {"valueOf", booleanValueOf},
};

} // namespace

void installNumberClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, numberMethods);
    FunctionObject *ctor = engine.makeConstructor("Number", numberConstruct, proto);
    const uint8_t constant = PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly;
    // The player's largest number is the one it prints, 1.79769313486231e+308, a hair under
    // the largest double (which would print ...232e+308).
    ctor->defineOwn("MAX_VALUE", Value(1.79769313486231e308), constant);
    ctor->defineOwn("MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()), constant);
    ctor->defineOwn("NaN", Value(std::numeric_limits<double>::quiet_NaN()), constant);
    ctor->defineOwn("NEGATIVE_INFINITY", Value(-std::numeric_limits<double>::infinity()), constant);
    ctor->defineOwn("POSITIVE_INFINITY", Value(std::numeric_limits<double>::infinity()), constant);
    engine.global()->defineOwn("Number", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
    engine.global()->defineOwn("NaN", Value(std::numeric_limits<double>::quiet_NaN()), PropFlags::DontEnum);
    engine.global()->defineOwn("Infinity", Value(std::numeric_limits<double>::infinity()), PropFlags::DontEnum);
}

void installBooleanClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    proto->setPrimitive(Value(false));
    engine.defineMethods(proto, booleanMethods);
    FunctionObject *ctor = engine.makeConstructor("Boolean", booleanConstruct, proto);
    engine.global()->defineOwn("Boolean", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
