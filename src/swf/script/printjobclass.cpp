// PrintJob: the program prints nothing (System.capabilities.hasPrinting is false), so a job never
// starts, as when the student cancels the print dialog: start() answers false, and addPage()
// on a job that did not start adds nothing.
#include "engine.h"

namespace swf::script {

namespace {

Value printJobConstruct(NativeCall &call)
{
    giveNativeState<ClassState>(call, "PrintJob");
    return call.thisValue;
}

Value printJobDeclines(NativeCall &)
{
    return Value(false);
}

Value printJobSend(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"start", printJobDeclines},
    {"addPage", printJobDeclines},
    {"send", printJobSend},
};

} // namespace

void installPrintJobClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("PrintJob", printJobConstruct, proto);
    engine.global()->defineOwn("PrintJob", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
