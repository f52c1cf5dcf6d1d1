// MovieClip: the prototype every clip object inherits; its methods drive the player.
#include "builtins.h"
#include "clip.h"
#include "engine.h"

namespace swf::script {

void installMovieClipClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    FunctionObject *ctor = engine.makeConstructor("MovieClip", [](NativeCall &call) { return call.thisValue; }, proto);
    engine.global()->defineOwn("MovieClip", Value(ctor), PropFlags::DontEnum);
}

} // namespace swf::script
