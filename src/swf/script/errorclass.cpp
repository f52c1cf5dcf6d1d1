// Error: what scripts throw. The message is kept as given (an object stays an object), and
// toString gives it back as it is; the prototype's name and message are both "Error".
#include "engine.h"

namespace swf::script {

namespace {

// Error(...) without `new` makes nothing.
Value errorConstruct(NativeCall &call)
{
    if (!call.constructing)
        return {};
    Object *self = call.thisObject();
    if (self && call.count() > 0 && !call.arg(0).isUndefined())
        self->set(call.engine, "message", call.arg(0));
    return call.thisValue;
}

Value errorToString(NativeCall &call)
{
    Object *self = call.thisObject();
    return self ? self->get(call.engine, "message") : Value();
}

const NativeMethod methods[] = {
    {"toString", errorToString},
};

} // namespace

void installErrorClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    proto->defineOwn("name", Value("Error"), PropFlags::DontEnum);
    proto->defineOwn("message", Value("Error"), PropFlags::DontEnum);
    FunctionObject *ctor = engine.makeConstructor("Error", errorConstruct, proto);
    engine.global()->defineOwn("Error", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
