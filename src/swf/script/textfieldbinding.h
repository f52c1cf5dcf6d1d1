// Text fields bound to variables: where a field's variable lives, for the player, which keeps
// the field and the variable in step.
#pragma once

#include "player/displaylist.h"

#include <string>

namespace swf::script {

class Engine;
class Object;

// The object and name a field's variable names, relative to `owner` (the timeline holding the
// field): "x", "clip.x", "_root.a.x", "_level1.x", "/a/b:x", "../:x", "obj.x" (an object in a
// variable). Object null when the path leads nowhere.
struct VariableSlot
{
    Object *object = nullptr;
    std::string name;
};
VariableSlot resolveVariable(Engine &engine, TimelineInstance &owner, const std::string &variable);

} // namespace swf::script
