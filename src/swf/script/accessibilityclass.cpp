// Accessibility: the player's link to screen readers. The course player offers none, so no
// reader is ever active and there is nothing to update or send.
#include "engine.h"

namespace swf::script {

namespace {

Value accessibilityIsActive(NativeCall &)
{
    return Value(false);
}

Value accessibilityNothing(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"isActive", accessibilityIsActive},
    {"updateProperties", accessibilityNothing},
    {"sendEvent", accessibilityNothing},
};

} // namespace

void installAccessibilityClass(Engine &engine)
{
    Object *accessibility = engine.makeObject();
    // Version 5 files see the object without its methods.
    if (engine.version() >= 6)
        engine.defineMethods(accessibility, methods);
    accessibility->lockProto();
    engine.global()->defineOwn("Accessibility", Value(accessibility), PropFlags::DontEnum);
}

} // namespace swf::script
