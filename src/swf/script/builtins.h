// The built-in classes and global functions, one install function per file. Engine calls
// installBuiltins() once, after the global object and the Object and Function prototypes
// exist. See object.h for how to add a class.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swf {
struct DisplayObject;
}

namespace swf::script {

class Engine;
class Object;
class Value;

// The object of a video on the stage (version 6 files; made on first use, kept while the video
// is there); undefined for anything else (videoclass.cpp).
Value videoValue(Engine &engine, DisplayObject &video);

// Whether the object carries a date's state (dateclass.cpp).
bool isDate(const Object *o);

// Sound objects kept for the sounds they started and that still play (soundclass.cpp).
size_t soundObjectsPlaying(Engine &engine);

// Text with & < > " ' written as XML entities (xmlclass.cpp).
std::string escapeXml(std::string_view s);

void installObjectClass(Engine &engine);   // objectclass.cpp
void installFunctionClass(Engine &engine); // functionclass.cpp
void installGlobals(Engine &engine);       // globals.cpp: trace, parseInt, isNaN, ASSetPropFlags...
void installMovieClipClass(Engine &engine); // movieclipclass.cpp
void installButtonClass(Engine &engine);    // buttonclass.cpp
void installLibrary(Engine &engine);        // library.cpp: Array, String, Number, Math, Date...
void installNativeNumbers(Engine &engine);  // globals.cpp: what ASnative(class, index) finds

inline void installBuiltins(Engine &engine)
{
    installObjectClass(engine);
    installFunctionClass(engine);
    installGlobals(engine);
    installMovieClipClass(engine);
    installButtonClass(engine);
    installLibrary(engine);
    installNativeNumbers(engine);
}

} // namespace swf::script
