// The host's side of SharedObject: where the data goes and under which movie name.
#pragma once

#include "sharedobjectstore.h"

#include <memory>
#include <string>

namespace swf::script {

class Engine;

// Without a store, getLocal still gives objects, but nothing is kept.
void setSharedObjectStore(Engine &engine, std::shared_ptr<SharedObjectStore> store, const std::string &movieName);
// Writes every shared object that changed (the host calls it when the movie closes).
void flushSharedObjects(Engine &engine);
// The library's tick: writes changed objects every couple of seconds of movie time.
void autoFlushSharedObjects(Engine &engine, double nowMs);

} // namespace swf::script
