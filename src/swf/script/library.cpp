// The built-in library beyond Object and Function: one install function per class file.
#include "library.h"

#include "builtins.h"
#include "dataloader.h"
#include "engine.h"
#include "intervals.h"
#include "sharedobject.h"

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
void installIntervals(Engine &engine);    // intervals.cpp: setInterval, clearInterval
void installLoadVarsClass(Engine &engine); // loadvarsclass.cpp
void installXmlClass(Engine &engine);     // xmlclass.cpp: XML and XMLNode
void installSharedObjectClass(Engine &engine); // sharedobjectclass.cpp
void installColorClass(Engine &engine);   // colorclass.cpp
void installAccessibilityClass(Engine &engine); // accessibilityclass.cpp
void installXmlSocketClass(Engine &engine);     // xmlsocketclass.cpp
void installVideoClass(Engine &engine);         // videoclass.cpp
void installNetStreamClasses(Engine &engine);   // netstreamclass.cpp: NetConnection, NetStream
void installContextMenuClass(Engine &engine);   // contextmenuclass.cpp
void installPrintJobClass(Engine &engine);      // printjobclass.cpp
void installSoundClass(Engine &engine);   // soundclass.cpp
void installTextFieldClasses(Engine &engine); // textfieldclass.cpp: TextField, TextFormat, Selection
void installErrorClass(Engine &engine);   // errorclass.cpp
void installDeviceClasses(Engine &engine); // deviceclass.cpp: Camera, Microphone
void installLocalConnectionClass(Engine &engine); // localconnectionclass.cpp
void installTextSnapshotClass(Engine &engine); // textsnapshotclass.cpp
void installGeomClasses(Engine &engine);
void installExternalInterface(Engine &engine); // externalinterface.cpp   // geomclasses.cpp: flash.geom's Point, Matrix, Transform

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
    installIntervals(engine);
    installLoadVarsClass(engine);
    installXmlClass(engine);
    installSharedObjectClass(engine);
    installColorClass(engine);
    installAccessibilityClass(engine);
    installXmlSocketClass(engine);
    installVideoClass(engine);
    installNetStreamClasses(engine);
    installContextMenuClass(engine);
    installPrintJobClass(engine);
    installSoundClass(engine);
    installErrorClass(engine);
    installDeviceClasses(engine);
    installGeomClasses(engine);
    installExternalInterface(engine);
    installTextSnapshotClass(engine);
    installLocalConnectionClass(engine);
    engine.addTickHook([](Engine &e, double nowMs) { libraryTick(e, nowMs); });
    installTextFieldClasses(engine);
}

void libraryTick(Engine &engine, double now)
{
    deliverLoads(engine);
    runIntervals(engine, now);
    autoFlushSharedObjects(engine, now);
}

} // namespace swf::script
