// XMLSocket: a socket to a server that speaks XML. The program makes no connections, so connect()
// always fails (false, as for a host the player may not reach) and send/close have nothing to
// act on; onData still turns text into an XML document for onXML, as scripts may call it.
#include "engine.h"

namespace swf::script {

namespace {

Value xmlSocketConstruct(NativeCall &call)
{
    return call.thisValue;
}

Value xmlSocketConnect(NativeCall &)
{
    return Value(false);
}

Value xmlSocketNothing(NativeCall &)
{
    return {};
}

// onData(text): new XML(text) handed to this.onXML.
Value xmlSocketOnData(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *xmlClass = call.engine.global()->get(call.engine, "XML").asObject();
    if (!self || !xmlClass)
        return {};
    const Value doc = call.engine.construct(xmlClass, std::vector<Value>{call.arg(0)});
    call.engine.callMethod(Value(self), "onXML", std::vector<Value>{doc});
    return {};
}

const NativeMethod methods[] = {
    {"connect", xmlSocketConnect},
    {"send", xmlSocketNothing},
    {"close", xmlSocketNothing},
    {"onData", xmlSocketOnData},
};

} // namespace

void installXmlSocketClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("XMLSocket", xmlSocketConstruct, proto);
    engine.global()->defineOwn("XMLSocket", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
