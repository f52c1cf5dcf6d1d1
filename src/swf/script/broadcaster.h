// AsBroadcaster: the listener lists of Key, Mouse, Stage and script objects, and the one way
// the player's events reach them.
#pragma once

#include "value.h"

#include <span>
#include <string_view>

namespace swf::script {

class Engine;
class Object;

// Gives `target` a `_listeners` array and addListener/removeListener/broadcastMessage.
void initializeBroadcaster(Engine &engine, Object *target);
// Calls `message` on each of target's listeners with `args`, in the order they were added;
// false when it has no listener list.
bool broadcast(Engine &engine, Object *target, std::string_view message, std::span<const Value> args = {});

} // namespace swf::script
