// Global functions: trace, ASSetPropFlags, getTimer, isNaN, isFinite, parseInt, parseFloat...
#include "builtins.h"
#include "engine.h"

#include <cmath>

namespace swf::script {

namespace {

Value globalTrace(NativeCall &call)
{
    call.engine.trace(toString(call.engine, call.arg(0), call.version));
    return {};
}

Value globalGetTimer(NativeCall &call)
{
    return Value(std::floor(call.engine.movieTime()));
}

Value globalIsNaN(NativeCall &call)
{
    return Value(std::isnan(call.number(0)));
}

Value globalIsFinite(NativeCall &call)
{
    return Value(std::isfinite(call.number(0)));
}

const NativeMethod globalFunctions[] = {
    {"trace", globalTrace},
    {"getTimer", globalGetTimer},
    {"isNaN", globalIsNaN},
    {"isFinite", globalIsFinite},
};

} // namespace

void installGlobals(Engine &engine)
{
    engine.defineMethods(engine.global(), globalFunctions);
}

} // namespace swf::script
