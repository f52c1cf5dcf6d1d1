// Loads that scripts ask for (XML.load, LoadVars.load and sendAndLoad): the text comes from a
// loader the host sets, which looks names up beside the movie or in the course archive and
// never reaches the network. Results arrive on a later frame tick, as the original player's
// loads did, through the object's onData.
#pragma once

#include "value.h"

#include <memory>
#include <optional>
#include <string>

namespace swf::script {

class Engine;
class ClipObject;
class Object;
struct NativeCall;

class DataLoader
{
public:
    virtual ~DataLoader() = default;
    // The whole text named by `url`, or nothing when it cannot be had.
    virtual std::optional<std::string> load(const std::string &url) = 0;
};

void setDataLoader(Engine &engine, std::shared_ptr<DataLoader> loader);
// The bytes `url` names, read at once (Sound.loadSound); nothing when no loader is set, the
// address is refused (network addresses always are) or the file cannot be had.
std::optional<std::string> loadNow(Engine &engine, const std::string &url);
// Starts a load for `target`; false when no loader is set or the address is refused (network
// addresses always are).
bool requestLoad(Engine &engine, Object *target, const std::string &url);
// loadVariables: the variables of the text named by `url` are set on the clip on a later tick,
// and its data event follows. False when the clip is gone.
bool requestVariables(Engine &engine, ClipObject *clip, const std::string &url);
// The onData that LoadVars and XML share: the text is handed to the object's `parseMethod`
// (decode, parseXML) and onLoad(true) follows; a load that failed (no text) gives onLoad(false).
Value takeLoadedText(NativeCall &call, const char *parseMethod);
// getBytesLoaded / getBytesTotal: what the last load counted, kept in `property`.
Value loadedByteCount(NativeCall &call, const char *property);

// Hands finished loads to their objects' onData; the library's tick calls it.
void deliverLoads(Engine &engine);

} // namespace swf::script
