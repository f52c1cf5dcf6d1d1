// Text fields bound to variables: the field shows the variable's value after every frame, and
// what the user types goes into the variable.
#pragma once

#include "player/displaylist.h"

#include <string>

namespace swf::script {

class Engine;
class Object;

// After a frame: every bound field on the stage takes its variable's value when that changed.
// A variable still undefined takes the field's own text, as the original player does.
void syncBoundFields(Engine &engine);
// After the user edited `field` (held by `owner`): its variable gets the text.
void fieldEdited(Engine &engine, DisplayObject &field, TimelineInstance *owner);

// The object and name a field's variable names, relative to `owner`: "x", "clip.x",
// "_root.a.x", "/a/b:x", "../:x". Object null when the path leads nowhere.
struct VariableSlot
{
    Object *object = nullptr;
    std::string name;
};
VariableSlot resolveVariable(Engine &engine, TimelineInstance *owner, const std::string &variable);

} // namespace swf::script
