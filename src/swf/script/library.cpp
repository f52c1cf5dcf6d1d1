// The built-in library beyond Object and Function: one install function per class file.
#include "builtins.h"

namespace swf::script {

void installArrayClass(Engine &engine);   // arrayclass.cpp
void installStringClass(Engine &engine);  // stringclass.cpp
void installNumberClass(Engine &engine);  // numberclass.cpp
void installBooleanClass(Engine &engine); // numberclass.cpp
void installMathClass(Engine &engine);    // mathclass.cpp

void installLibrary(Engine &engine)
{
    installArrayClass(engine);
    installStringClass(engine);
    installNumberClass(engine);
    installBooleanClass(engine);
    installMathClass(engine);
}

} // namespace swf::script
