// The built-in library beyond Object and Function: one install function per class file.
#include "builtins.h"

namespace swf::script {

void installArrayClass(Engine &engine);   // arrayclass.cpp
void installStringClass(Engine &engine);  // stringclass.cpp
void installNumberClass(Engine &engine);  // numberclass.cpp
void installBooleanClass(Engine &engine); // numberclass.cpp
void installMathClass(Engine &engine);    // mathclass.cpp
void installDateClass(Engine &engine);    // dateclass.cpp
void installBroadcaster(Engine &engine);  // broadcaster.cpp
void installKeyClass(Engine &engine);     // keyclass.cpp: Key and Mouse
void installStageClass(Engine &engine);   // stageclass.cpp
void installSystemClass(Engine &engine);  // systemclass.cpp

void installLibrary(Engine &engine)
{
    installArrayClass(engine);
    installStringClass(engine);
    installNumberClass(engine);
    installBooleanClass(engine);
    installMathClass(engine);
    installDateClass(engine);
    installBroadcaster(engine);
    installKeyClass(engine);
    installStageClass(engine);
    installSystemClass(engine);
}

} // namespace swf::script
