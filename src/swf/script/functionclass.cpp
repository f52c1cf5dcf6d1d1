// Function: call and apply.
#include "builtins.h"
#include "engine.h"

#include <vector>

namespace swf::script {

namespace {

// Neither `new Function()` nor `Function()` makes a function (the player compiles no text): both
// give a plain object, the one `new` made or a fresh one.
Value functionConstruct(NativeCall &call)
{
    if (call.constructing)
        return call.thisValue;
    return Value(call.engine.makeObject());
}

Value functionCall(NativeCall &call)
{
    Object *fn = call.thisObject();
    const Value self = call.count() > 0 ? call.args[0] : Value();
    // A view of the caller's arguments without the first one. The count test keeps subspan(1) from
    // being taken on an empty list, which is undefined.
    const std::span<const Value> rest = call.count() > 1 ? call.args.subspan(1) : std::span<const Value>();
    // A null this is passed on as undefined.
    return call.engine.callFunction(fn, self.isNullish() ? Value() : self, rest);
}

// apply(this, array): the array's elements 0..length-1 become the arguments.
Value functionApply(NativeCall &call)
{
    Object *fn = call.thisObject();
    const Value self = call.arg(0);
    std::vector<Value> args;
    if (Object *list = call.arg(1).asObject()) {
        const double length = toNumber(call.engine, list->get(call.engine, "length"), call.version);
        // A length of 65536 or more gives no arguments at all instead of a shortened list. NaN and
        // negative lengths fail the comparison before the cast, and 2.7 gives 2.
        const int n = length > 0 && length < 65536 ? int(length) : 0;
        for (int i = 0; i < n; ++i)
            args.push_back(list->get(call.engine, std::to_string(i)));
    }
    return call.engine.callFunction(fn, self.isNullish() ? Value() : self, args);
}

const NativeMethod prototypeMethods[] = {
    {"call", functionCall},
    {"apply", functionApply},
};

} // namespace

// The methods go on the function prototype the engine already has, so existing functions get them
// too. The constructor is registered for files of each version; the version test limits just the
// global name.
void installFunctionClass(Engine &engine)
{
    Object *proto = engine.functionPrototype();
    engine.defineMethods(proto, prototypeMethods);
    FunctionObject *ctor = engine.makeConstructor("Function", functionConstruct, proto);
    Object *const madeBefore[] = {ctor, proto, engine.global()->get(engine, "Object").asObject(), engine.objectPrototype()};
    engine.setFunctionConstructor(ctor, madeBefore);
    // Function is a name of version 6 files.
    if (engine.version() >= 6)
        engine.global()->defineOwn("Function", Value(ctor), PropFlags::DontEnum);
}

} // namespace swf::script
