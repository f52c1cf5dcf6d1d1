// String wrappers, for the engine's conversion of a primitive string to the object its members
// are read from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace swf::script {

class Engine;
class Object;

// A String object holding `s`, with its own `length` (characters for version 6 files, bytes
// before).
Object *makeStringObject(Engine &engine, const std::string &s);
int32_t scriptStringLength(std::string_view s, int version);

} // namespace swf::script
