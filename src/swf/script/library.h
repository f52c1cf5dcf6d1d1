// The library's work between frames: intervals whose time has come, loads that finished, and
// shared objects to save. The engine calls libraryTick once a frame tick, before the frame's
// scripts.
#pragma once

namespace swf::script {

class Engine;

void libraryTick(Engine &engine);

} // namespace swf::script
