// Video: the script side of a video object (version 6 files). Its source would be a camera or a
// network stream, neither of which the course player offers, so attachVideo and clear leave
// the picture the object shows as it is.
#include "engine.h"

namespace swf::script {

namespace {

Value videoConstruct(NativeCall &call)
{
    return call.thisValue;
}

Value videoNothing(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"attachVideo", videoNothing},
    {"clear", videoNothing},
};

} // namespace

void installVideoClass(Engine &engine)
{
    if (engine.version() < 6)
        return;
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("Video", videoConstruct, proto);
    engine.global()->defineOwn("Video", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
