// LocalConnection: movies calling each other's functions by a connection name. The program
// has no other player to talk to, so connections reach only movies in this same player: a
// receiver connects under a name, a sender's send() queues the call, and at the next tick the
// receiver's method runs and the sender's onStatus hears "status" (or "error" when nobody
// listens under that name).
#include "engine.h"

#include "format/asciicase.h"

#include <cctype>
#include <deque>
#include <memory>
#include <unordered_map>

namespace swf::script {

namespace {

struct Message
{
    Object *sender;
    std::string connection;
    std::string method;
    std::vector<Value> args;
};

struct Connections
{
    std::unordered_map<std::string, Object *> byName; // lower-cased name -> receiver
    std::unordered_map<Object *, std::string> nameOf;
    std::deque<Message> pending;

    void mark(Marker &m)
    {
        for (auto &[name, o] : byName)
            m.mark(o);
        for (const Message &msg : pending) {
            m.mark(msg.sender);
            for (const Value &v : msg.args)
                m.mark(v);
        }
    }
};

// The class's natives share the engine's connections.
class ConnectionFunction final : public FunctionObject
{
public:
    using FunctionObject::FunctionObject;
    std::shared_ptr<Connections> connections;
};

Connections *connectionsOf(NativeCall &call)
{
    auto *fn = static_cast<ConnectionFunction *>(call.callee);
    return fn ? fn->connections.get() : nullptr;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = asciiLower(c);
    return s;
}

Value lcConstruct(NativeCall &call)
{
    giveNativeState<ClassState>(call, "LocalConnection");
    return call.thisValue;
}

// connect(name): false for a name that is no string or empty, for an object already
// connected, and for a name another connection holds.
Value lcConnect(NativeCall &call)
{
    Connections *c = connectionsOf(call);
    Object *self = call.thisObject();
    if (!c || !self || call.count() < 1 || !call.arg(0).isString())
        return Value(false);
    const std::string name = call.arg(0).asString();
    if (name.empty() || c->nameOf.count(self) || c->byName.count(lower(name)))
        return Value(false);
    c->byName[lower(name)] = self;
    c->nameOf[self] = lower(name);
    return Value(true);
}

Value lcClose(NativeCall &call)
{
    Connections *c = connectionsOf(call);
    Object *self = call.thisObject();
    if (!c || !self)
        return {};
    const auto it = c->nameOf.find(self);
    if (it != c->nameOf.end()) {
        c->byName.erase(it->second);
        c->nameOf.erase(it);
    }
    return {};
}

// The sender's domain: the course's movies are local files.
Value lcDomain(NativeCall &)
{
    return Value("localhost");
}

// send(connection, method, args...): false when the connection or method is no string, the
// method is empty or one of the object's own (send, connect, close, domain, allowDomain,
// onStatus, in any case); otherwise the call is queued and true.
Value lcSend(NativeCall &call)
{
    Connections *c = connectionsOf(call);
    Object *self = call.thisObject();
    if (!c || !self || call.count() < 2 || !call.arg(0).isString() || !call.arg(1).isString())
        return Value(false);
    const std::string method = call.arg(1).asString();
    static constexpr const char *reserved[] = {"send",        "connect",  "close", "domain",
                                               "allowDomain", "onStatus", "allowInsecureDomain"};
    if (method.empty())
        return Value(false);
    for (const char *r : reserved) {
        if (sameName(method, r, true))
            return Value(false);
    }
    c->pending.push_back(Message{self, lower(call.arg(0).asString()), method,
                                 std::vector<Value>(call.args.begin() + 2, call.args.end())});
    return Value(true);
}

void deliver(Engine &e, Connections &c)
{
    std::deque<Message> batch;
    batch.swap(c.pending);
    for (Message &msg : batch) {
        const auto it = c.byName.find(msg.connection);
        Object *info = e.makeObject();
        info->set(e, "level", Value(it == c.byName.end() ? "error" : "status"));
        if (it != c.byName.end())
            e.callMethod(Value(it->second), msg.method, msg.args);
        e.callMethod(Value(msg.sender), "onStatus", std::vector<Value>{Value(info)});
    }
}

struct Method
{
    const char *name;
    NativeFunction fn;
};

const Method methods[] = {
    {"connect", lcConnect},
    {"close", lcClose},
    {"domain", lcDomain},
    {"send", lcSend},
};

} // namespace

void installLocalConnectionClass(Engine &engine)
{
    // A class of version 6 files.
    if (engine.version() < 6)
        return;
    auto connections = std::make_shared<Connections>();
    Object *proto = engine.makeObject();
    for (const Method &m : methods) {
        auto *fn = engine.heap().make<ConnectionFunction>(engine.functionPrototype());
        fn->name = m.name;
        fn->native = m.fn;
        fn->connections = connections;
        proto->defineOwn(m.name, Value(static_cast<Object *>(fn)), PropFlags::DontEnum);
    }
    FunctionObject *ctor = engine.makeConstructor("LocalConnection", lcConstruct, proto);
    engine.global()->defineOwn("LocalConnection", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
    engine.addRootProvider([connections](Marker &m) { connections->mark(m); });
    engine.addTickHook([connections](Engine &e, double) { deliver(e, *connections); });
}

} // namespace swf::script
