// The library's work between frames: intervals whose time has come, loads that finished, and
// shared objects to save. installLibrary hooks it into the engine's tick (it runs as each
// frame tick starts, with the time of that tick).
#pragma once

namespace swf::script {

class Engine;

void libraryTick(Engine &engine, double nowMs);

} // namespace swf::script
