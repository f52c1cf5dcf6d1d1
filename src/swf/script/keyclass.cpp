// Key and Mouse: constants, the keys held down, the last key, and their listeners.
#include "broadcaster.h"
#include "builtins.h"
#include "engine.h"
#include "inputstate.h"

#include <bitset>
#include <cstring>

namespace swf::script {

namespace {

class KeyObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Key"; }
    std::bitset<256> down; // for toggling: a key held down and repeating toggles once
    std::bitset<256> toggled;
};

class MouseObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Mouse"; }
    bool hidden = false;
};

KeyObject *keyState(Engine &engine)
{
    return static_cast<KeyObject *>(engine.prototypeOf("__keyState"));
}

MouseObject *mouseState(Engine &engine)
{
    return static_cast<MouseObject *>(engine.prototypeOf("__mouseState"));
}

int codeArg(NativeCall &call)
{
    return toInt32(call.number(0));
}

// The keys held and the last key pressed are the player's: clip key events, which run before
// the listeners hear of a key, see them already.
Value keyIsDown(NativeCall &call)
{
    const int code = codeArg(call);
    return Value(code >= 0 && code < 256 && call.engine.player().keyIsDown(uint8_t(code)));
}

Value keyIsToggled(NativeCall &call)
{
    const int code = codeArg(call);
    KeyObject *k = keyState(call.engine);
    return Value(k && code >= 0 && code < 256 && k->toggled[static_cast<size_t>(code)]);
}

Value keyGetCode(NativeCall &call)
{
    return Value(double(call.engine.player().lastKeyCode()));
}

Value keyGetAscii(NativeCall &call)
{
    return Value(double(call.engine.player().lastAscii()));
}

const NativeMethod keyMethods[] = {
    {"isDown", keyIsDown},
    {"isToggled", keyIsToggled},
    {"getCode", keyGetCode},
    {"getAscii", keyGetAscii},
};

// hide() and show() answer whether the pointer was shown before.
Value mouseHide(NativeCall &call)
{
    MouseObject *m = mouseState(call.engine);
    const bool wasShown = m && !m->hidden;
    if (m)
        m->hidden = true;
    return Value(wasShown ? 1 : 0);
}

Value mouseShow(NativeCall &call)
{
    MouseObject *m = mouseState(call.engine);
    const bool wasShown = m && !m->hidden;
    if (m)
        m->hidden = false;
    return Value(wasShown ? 1 : 0);
}

const NativeMethod mouseMethods[] = {
    {"hide", mouseHide},
    {"show", mouseShow},
};

void broadcastFrom(Engine &engine, Object *source, const char *message, std::span<const Value> args = {})
{
    if (source)
        broadcast(engine, source, message, args);
}

} // namespace

void keyPressed(Engine &engine, int code)
{
    KeyObject *k = keyState(engine);
    if (!k)
        return;
    if (code >= 0 && code < 256 && !k->down[static_cast<size_t>(code)]) {
        k->toggled.flip(static_cast<size_t>(code));
        k->down.set(static_cast<size_t>(code));
    }
    broadcastFrom(engine, k, "onKeyDown");
}

void keyReleased(Engine &engine, int code)
{
    KeyObject *k = keyState(engine);
    if (!k)
        return;
    if (code >= 0 && code < 256)
        k->down.reset(static_cast<size_t>(code));
    broadcastFrom(engine, k, "onKeyUp");
}

void mousePressed(Engine &engine)
{
    broadcastFrom(engine, mouseState(engine), "onMouseDown");
}

void mouseReleased(Engine &engine)
{
    broadcastFrom(engine, mouseState(engine), "onMouseUp");
}

void mouseMoved(Engine &engine)
{
    broadcastFrom(engine, mouseState(engine), "onMouseMove");
}

void mouseWheel(Engine &engine, int delta)
{
    const Value args[] = {Value(double(delta))};
    broadcastFrom(engine, mouseState(engine), "onMouseWheel", args);
}

bool mouseHidden(Engine &engine)
{
    MouseObject *m = mouseState(engine);
    return m && m->hidden;
}

void installKeyClass(Engine &engine)
{
    auto *key = engine.heap().make<KeyObject>(engine.objectPrototype());
    engine.defineMethods(key, keyMethods);
    const uint8_t constant = PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly;
    const struct {
        const char *name;
        int code;
    } codes[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
                 {"END", 35},      {"ENTER", 13},    {"ESCAPE", 27},  {"HOME", 36},      {"INSERT", 45},
                 {"LEFT", 37},     {"PGDN", 34},     {"PGUP", 33},    {"RIGHT", 39},     {"SHIFT", 16},
                 {"SPACE", 32},    {"TAB", 9},       {"UP", 38}};
    for (const auto &c : codes)
        key->defineOwn(c.name, Value(double(c.code)), constant);
    // Version 5 files see no listener methods on Key.
    if (engine.version() >= 6)
        initializeBroadcaster(engine, key);
    engine.setPrototypeOf("__keyState", key);
    key->lockProto();
    engine.global()->defineOwn("Key", Value(static_cast<Object *>(key)), PropFlags::DontEnum);

    auto *mouse = engine.heap().make<MouseObject>(engine.objectPrototype());
    engine.defineMethods(mouse, mouseMethods);
    initializeBroadcaster(engine, mouse);
    engine.setPrototypeOf("__mouseState", mouse);
    mouse->lockProto();
    engine.global()->defineOwn("Mouse", Value(static_cast<Object *>(mouse)), PropFlags::DontEnum);
}

} // namespace swf::script
