// System: capabilities of a desktop player of version 6 on Linux, and the settings scripts may
// set (exactSettings, useCodepage) that change nothing here.
#include "broadcaster.h"
#include "builtins.h"
#include "clip.h"
#include "engine.h"
#include "urlcodec.h"

#include <string>

namespace swf::script {

namespace {

constexpr const char *kPlayerVersion = "LNX 6,0,79,0";

Value returnsTrue(NativeCall &)
{
    return Value(true);
}

Value returnsNothing(NativeCall &)
{
    return {};
}

Value productConstruct(NativeCall &call)
{
    if (Object *self = call.thisObject()) {
        self->set(call.engine, "name", call.arg(0));
        if (call.constructing)
            self->lockProto();
    }
    return call.thisValue;
}

const NativeMethod systemMethods[] = {
    {"setClipboard", returnsNothing},
    {"showSettings", returnsNothing},
};

// Without a domain there is nothing to allow.
Value allowDomain(NativeCall &call)
{
    return Value(call.count() > 0);
}

const NativeMethod securityMethods[] = {
    {"allowDomain", allowDomain},
    {"allowInsecureDomain", returnsTrue},
    {"loadPolicyFile", returnsNothing},
};

// System.IME: the program offers scripts no input method editor (capabilities.hasIME is false),
// so it is never enabled, its conversion mode is unknown, and nothing asked of it takes.
Value returnsFalse(NativeCall &)
{
    return Value(false);
}

Value imeConversionMode(NativeCall &)
{
    return Value("UNKNOWN");
}

const NativeMethod imeMethods[] = {
    {"getEnabled", returnsFalse},           {"setEnabled", returnsFalse},
    {"getConversionMode", imeConversionMode}, {"setConversionMode", returnsFalse},
    {"setCompositionString", returnsFalse}, {"doConversion", returnsFalse},
};

const char *const imeModes[] = {"ALPHANUMERIC_FULL",      "ALPHANUMERIC_HALF",      "CHINESE", "JAPANESE_HIRAGANA",
                                "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_HALF", "KOREAN",  "UNKNOWN"};

const NativeMethod productMethods[] = {
    {"launch", returnsTrue},
    {"download", returnsTrue},
};

} // namespace

void installSystemClass(Engine &engine)
{
    Object *system = engine.makeObject();
    engine.defineMethods(system, systemMethods);
    if (engine.version() >= 6)
        system->defineOwn("exactSettings", Value(true), PropFlags::DontEnum);
    system->defineOwn("useCodepage", Value(false), PropFlags::DontEnum);

    Object *security = engine.makeObject();
    engine.defineMethods(security, securityMethods);
    system->defineOwn("security", Value(security), PropFlags::DontEnum);

    Object *ime = engine.makeObject();
    engine.defineMethods(ime, imeMethods);
    for (const char *mode : imeModes)
        ime->defineOwn(mode, Value(mode), PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly);
    initializeBroadcaster(engine, ime);
    ime->lockProto();
    system->defineOwn("IME", Value(ime), PropFlags::DontEnum);

    Object *productProto = engine.makeObject();
    engine.defineMethods(productProto, productMethods);
    FunctionObject *product = engine.makeConstructor("System.Product", productConstruct, productProto);
    system->defineOwn("Product", Value(static_cast<Object *>(product)), PropFlags::DontEnum);

    // What a standalone player on a Linux desktop reports; the screen is a common desktop one.
    Object *caps = engine.makeObject();
    const struct {
        const char *name;
        Value value;
    } capabilities[] = {
        {"avHardwareDisable", Value(false)},    {"hasAccessibility", Value(false)},  {"hasAudio", Value(true)},
        {"hasAudioEncoder", Value(false)},      {"hasEmbeddedVideo", Value(true)},   {"hasIME", Value(false)},
        {"hasMP3", Value(true)},                {"hasPrinting", Value(false)},       {"hasScreenBroadcast", Value(false)},
        {"hasScreenPlayback", Value(false)},    {"hasStreamingAudio", Value(true)},  {"hasStreamingVideo", Value(false)},
        {"hasTLS", Value(false)},               {"hasVideoEncoder", Value(false)},   {"isDebugger", Value(false)},
        {"language", Value("en")},              {"localFileReadDisable", Value(false)},
        {"manufacturer", Value("Lumora Linux")}, {"os", Value("Linux")},             {"pixelAspectRatio", Value(1)},
        {"playerType", Value("StandAlone")},    {"screenColor", Value("color")},     {"screenDPI", Value(72)},
        {"screenResolutionX", Value(1024)},     {"screenResolutionY", Value(768)},   {"version", Value(kPlayerVersion)},
        {"windowlessDisable", Value(true)},
    };
    std::string server;
    for (const auto &c : capabilities) {
        caps->defineOwn(c.name, c.value, 0);
    }
    // serverString: the same facts in the short form the player sends to servers.
    const struct {
        const char *key;
        const char *name;
    } shortNames[] = {{"A", "hasAudio"}, {"MP3", "hasMP3"}, {"AE", "hasAudioEncoder"}, {"VE", "hasVideoEncoder"},
                      {"ACC", "hasAccessibility"}, {"PR", "hasPrinting"}, {"SP", "hasScreenPlayback"},
                      {"SB", "hasScreenBroadcast"}, {"DEB", "isDebugger"}, {"V", "version"}, {"M", "manufacturer"},
                      {"R", nullptr}, {"DP", "screenDPI"}, {"COL", "screenColor"}, {"AR", "pixelAspectRatio"},
                      {"OS", "os"}, {"L", "language"}, {"PT", "playerType"}, {"AVD", "avHardwareDisable"},
                      {"LFD", "localFileReadDisable"}};
    for (const auto &s : shortNames) {
        if (!server.empty())
            server += '&';
        server += s.key;
        server += '=';
        if (!s.name) {
            server += "1024x768";
            continue;
        }
        const Value v = caps->get(engine, s.name);
        std::string text;
        if (v.isBoolean())
            text.assign(1, v.asBoolean() ? 't' : 'f');
        else
            text = toString(engine, v, engine.version());
        server += escapeString(text);
    }
    caps->defineOwn("serverString", Value(server), 0);
    system->defineOwn("capabilities", Value(caps), PropFlags::DontEnum);
    engine.global()->defineOwn("System", Value(system), PropFlags::DontEnum);

    // The root timeline's $version, as Flash 4 scripts read it.
    if (ClipObject *root = engine.rootClip())
        root->defineOwn("$version", Value(kPlayerVersion), 0);
}

} // namespace swf::script
