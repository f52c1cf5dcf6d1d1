// LoadVars: name=value pairs read from a file beside the movie (never from the network).
#include "builtins.h"
#include "dataloader.h"
#include "engine.h"
#include "urlcodec.h"

namespace swf::script {

namespace {

// LoadVars() without new makes nothing. The object (or a subclass's, through super()) becomes a
// LoadVars; its variables are its own properties.
Value loadVarsConstruct(NativeCall &call)
{
    if (!call.constructing)
        return {};
    giveNativeState<ClassState>(call, "LoadVars");
    return call.thisValue;
}

Value loadVarsLoad(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() == 0)
        return Value(false);
    self->set(call.engine, "loaded", Value(false));
    self->defineOwn("_bytesLoaded", Value(0), PropFlags::DontEnum);
    self->defineOwn("_bytesTotal", Value(), PropFlags::DontEnum);
    return Value(requestLoad(call.engine, self, call.string(0)));
}

// Sending reaches no server here: the variables stay, nothing is answered.
Value loadVarsSend(NativeCall &)
{
    return Value(false);
}

Value loadVarsSendAndLoad(NativeCall &call)
{
    Object *target = call.arg(1).asObject();
    if (!target || call.count() < 2)
        return Value(false);
    target->set(call.engine, "loaded", Value(false));
    return Value(requestLoad(call.engine, target, call.string(0)));
}

Value loadVarsDecode(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() == 0)
        return Value(false);
    for (const auto &[name, value] : decodeFormData(call.string(0)))
        self->set(call.engine, name, Value(value));
    return {};
}

Value loadVarsToString(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return Value("");
    // Names and values go through the global escape, which a script may have replaced.
    Object *escape = call.engine.global()->get(call.engine, "escape").asObject();
    std::string out;
    for (const std::string &name : self->enumerate(call.engine)) {
        const Value v = self->get(call.engine, name);
        const Value parts[] = {Value(name), Value(toString(call.engine, v, call.version))};
        if (!out.empty())
            out += '&';
        for (int i = 0; i < 2; ++i) {
            const Value escaped = escape ? call.engine.callFunction(escape, Value(), std::span<const Value>(&parts[i], 1))
                                         : parts[i];
            out += toString(call.engine, escaped, call.version);
            if (i == 0)
                out += '=';
        }
    }
    return Value(out);
}

Value loadVarsOnData(NativeCall &call)
{
    return takeLoadedText(call, "decode");
}

Value loadVarsOnLoad(NativeCall &)
{
    return {};
}

Value loadVarsBytesLoaded(NativeCall &call)
{
    return loadedByteCount(call, "_bytesLoaded");
}

Value loadVarsBytesTotal(NativeCall &call)
{
    return loadedByteCount(call, "_bytesTotal");
}

Value loadVarsAddRequestHeader(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"load", loadVarsLoad},
    {"send", loadVarsSend},
    {"sendAndLoad", loadVarsSendAndLoad},
    {"decode", loadVarsDecode},
    {"toString", loadVarsToString},
    {"onData", loadVarsOnData},
    {"onLoad", loadVarsOnLoad},
    {"getBytesLoaded", loadVarsBytesLoaded},
    {"getBytesTotal", loadVarsBytesTotal},
    {"addRequestHeader", loadVarsAddRequestHeader},
};

} // namespace

void installLoadVarsClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    proto->defineOwn("contentType", Value("application/x-www-form-urlencoded"), PropFlags::DontEnum);
    FunctionObject *ctor = engine.makeConstructor("LoadVars", loadVarsConstruct, proto);
    engine.global()->defineOwn("LoadVars", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
