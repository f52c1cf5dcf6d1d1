// NetConnection and NetStream (version 6 files): video over a connection. The program opens no
// network connection, so only connect(null), the local kind that progressive video uses,
// succeeds; a stream made on such a connection has its properties, but plays nothing.
#include "engine.h"

#include <cmath>

namespace swf::script {

namespace {

class NetConnectionObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "NetConnection"; }
    bool connected = false;
};

class NetStreamObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "NetStream"; }
    void markChildren(Marker &m) override { m.mark(connection); }
    Object *connection = nullptr;
    double bufferTime = 0.1;
};

NetConnectionObject *thisConnection(NativeCall &call)
{
    Object *o = call.thisObject();
    return o && std::string_view(o->className()) == "NetConnection" ? static_cast<NetConnectionObject *>(o) : nullptr;
}

NetStreamObject *thisStream(NativeCall &call)
{
    Object *o = call.thisObject();
    return o && std::string_view(o->className()) == "NetStream" ? static_cast<NetStreamObject *>(o) : nullptr;
}

// onStatus({level, code}) on `target`, when it has one.
void reportStatus(Engine &engine, Object *target, const char *level, const char *code)
{
    if (!target || !target->get(engine, "onStatus").asObject())
        return;
    Object *info = engine.makeObject();
    info->set(engine, "level", Value(level));
    info->set(engine, "code", Value(code));
    const Value args[] = {Value(info)};
    engine.callMethod(Value(target), "onStatus", args);
}

Value connectionConstruct(NativeCall &call)
{
    Object *proto = call.engine.prototypeOf("NetConnection");
    return Value(static_cast<Object *>(call.engine.heap().make<NetConnectionObject>(proto)));
}

// connect(null) opens a local connection; any server address fails, there being no network.
Value connectionConnect(NativeCall &call)
{
    NetConnectionObject *nc = thisConnection(call);
    if (!nc || call.count() == 0)
        return Value(false);
    const Value where = call.arg(0);
    nc->connected = where.isNull() || (where.isString() && where.asString() == "null");
    nc->set(call.engine, "isConnected", Value(nc->connected));
    nc->set(call.engine, "uri", nc->connected ? Value("null") : Value(toString(call.engine, where, call.version)));
    reportStatus(call.engine, nc, nc->connected ? "status" : "error",
                 nc->connected ? "NetConnection.Connect.Success" : "NetConnection.Connect.Failed");
    return Value(nc->connected);
}

Value connectionClose(NativeCall &call)
{
    if (NetConnectionObject *nc = thisConnection(call); nc && nc->connected) {
        nc->connected = false;
        nc->set(call.engine, "isConnected", Value(false));
        reportStatus(call.engine, nc, "status", "NetConnection.Connect.Closed");
    }
    return {};
}

Value nothing(NativeCall &)
{
    return {};
}

const NativeMethod connectionMethods[] = {
    {"connect", connectionConnect}, {"close", connectionClose}, {"call", nothing}, {"addHeader", nothing}};

// The stream's properties as its getters report them: nothing arrives, so every count stays 0.
Value streamTime(NativeCall &call)
{
    return thisStream(call) ? Value(0.0) : Value();
}

Value streamBufferTime(NativeCall &call)
{
    NetStreamObject *s = thisStream(call);
    return s ? Value(s->bufferTime) : Value();
}

const char *const streamProperties[] = {"currentFps", "bufferLength", "liveDelay", "time", "bytesLoaded", "bytesTotal"};

// new NetStream(connection): on a connected NetConnection, the class's prototype (as it is
// now) gains the stream's read-only properties; on anything else the stream has none.
Value streamConstruct(NativeCall &call)
{
    Engine &e = call.engine;
    auto *s = e.heap().make<NetStreamObject>(e.prototypeOf("NetStream"));
    Object *arg = call.object(0);
    auto *nc = arg && std::string_view(arg->className()) == "NetConnection" ? static_cast<NetConnectionObject *>(arg)
                                                                              : nullptr;
    if (!nc || !nc->connected)
        return Value(static_cast<Object *>(s));
    s->connection = nc;
    Object *proto = call.callee ? call.callee->get(e, "prototype").asObject() : nullptr;
    if (proto) {
        for (const char *name : streamProperties)
            proto->defineAccessor(name, e.makeNative(name, streamTime), nullptr, PropFlags::DontEnum);
        proto->defineAccessor("bufferTime", e.makeNative("bufferTime", streamBufferTime), nullptr, PropFlags::DontEnum);
    }
    return Value(static_cast<Object *>(s));
}

// setBufferTime(seconds) takes effect only on a stream with a connection.
Value streamSetBufferTime(NativeCall &call)
{
    NetStreamObject *s = thisStream(call);
    if (!s || !s->connection || call.count() == 0)
        return {};
    const double t = call.number(0);
    if (std::isfinite(t))
        s->bufferTime = std::max(0.0, t);
    return {};
}

// play(name): nothing can be fetched, so the stream reports that it found nothing.
Value streamPlay(NativeCall &call)
{
    NetStreamObject *s = thisStream(call);
    if (s && s->connection)
        reportStatus(call.engine, s, "error", "NetStream.Play.StreamNotFound");
    return {};
}

const NativeMethod streamMethods[] = {
    {"close", nothing},        {"pause", nothing},        {"play", streamPlay},
    {"seek", nothing},         {"setBufferTime", streamSetBufferTime},
    {"receiveAudio", nothing}, {"receiveVideo", nothing}, {"attachAudio", nothing},
    {"attachVideo", nothing},  {"publish", nothing},      {"send", nothing},
};

} // namespace

void installNetStreamClasses(Engine &engine)
{
    if (engine.version() < 6)
        return;
    Object *ncProto = engine.makeObject();
    engine.defineMethods(ncProto, connectionMethods);
    FunctionObject *nc = engine.makeConstructor("NetConnection", connectionConstruct, ncProto);
    nc->nativeConstruct = connectionConstruct;
    engine.global()->defineOwn("NetConnection", Value(static_cast<Object *>(nc)), PropFlags::DontEnum);

    Object *nsProto = engine.makeObject();
    engine.defineMethods(nsProto, streamMethods);
    FunctionObject *ns = engine.makeConstructor("NetStream", streamConstruct, nsProto);
    ns->nativeConstruct = streamConstruct;
    engine.global()->defineOwn("NetStream", Value(static_cast<Object *>(ns)), PropFlags::DontEnum);
}

} // namespace swf::script
