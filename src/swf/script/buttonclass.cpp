// Button: the prototype of buttons' objects (version 6 files), and those objects' view of the
// button on the stage.
#include "button.h"

#include "builtins.h"
#include "clip.h"
#include "engine.h"
#include "format/asciicase.h"

namespace swf::script {

namespace {

Value buttonGetDepth(NativeCall &call)
{
    Object *self = call.thisObject();
    const DisplayObject *obj = self && self->isButton() ? static_cast<ButtonObject *>(self)->displayObject() : nullptr;
    return obj ? Value(double(obj->scriptDepth())) : Value();
}

// A new empty list each time: a button draws no filters.
Value buttonFilters(NativeCall &call)
{
    return Value(call.engine.makeArray({}));
}

Value ignoreSet(NativeCall &)
{
    return {};
}

} // namespace

bool ButtonObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    DisplayObject *obj = displayObject();
    if (!obj || name.empty())
        return false;
    Player &player = engine.player();
    if (name[0] == '_') {
        if (swf::equalsIgnoringCase(name, "_parent")) {
            out = engine.displayValue(Player::parentObject(*obj));
            return true;
        }
        if (swf::equalsIgnoringCase(name, "_root")) {
            DisplayObject *level = obj->parent ? player.levelOf(*obj->parent) : nullptr;
            out = engine.displayValue(level);
            return true;
        }
        if (name.size() > 6 && swf::equalsIgnoringCase(name.substr(0, 6), "_level")) {
            ClipObject *level = engine.levelClip(std::string(name.substr(6)));
            out = level ? Value(static_cast<Object *>(level)) : Value();
            return true;
        }
        const int index = clipPropertyIndex(name);
        if (displayProperty(index)) {
            out = propertyValue(engine, *obj, index);
            return true;
        }
    }
    // What its state shows, by instance name, unless a variable of the button has that name.
    if (findOwn(name))
        return false;
    if (DisplayObject *child = player.childByName(*obj, name)) {
        out = engine.displayValue(child);
        return !out.isUndefined();
    }
    return false;
}

bool ButtonObject::setSpecial(Engine &engine, std::string_view name, const Value &value)
{
    DisplayObject *obj = displayObject();
    const int index = clipPropertyIndex(name);
    if (!obj || !displayProperty(index))
        return false;
    setPropertyValue(engine, *obj, index, value);
    return true;
}

void ButtonObject::specialKeys(Engine &engine, std::vector<std::string> &names)
{
    // for..in lists the named objects its state shows (highest depth first), as for clips.
    DisplayObject *obj = displayObject();
    if (!obj || !obj->buttonState)
        return;
    for (auto it = obj->buttonState->rbegin(); it != obj->buttonState->rend(); ++it) {
        if (it->second.scriptable() && !it->second.name.empty() && !findOwn(it->second.name))
            names.push_back(it->second.name);
    }
    (void)engine;
}

bool pointerEnabled(Engine &engine, Object *object)
{
    if (!object)
        return true;
    const Value enabled = object->get(engine, "enabled");
    return enabled.isUndefined() || toBoolean(enabled, engine.version());
}

void installButtonClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    // Plain values a script may override per button (or for all of them on the prototype). The
    // original player's prototype shows them all to for..in, newest (tabIndex) first, the later
    // players' display properties among them, which a version 6 button has as they start.
    proto->defineOwn("useHandCursor", Value(true));
    proto->defineOwn("enabled", Value(true));
    proto->defineOwn("getDepth", Value(engine.makeNative("getDepth", buttonGetDepth)), PropFlags::DontDelete);
    proto->defineOwn("scale9Grid", Value());
    proto->defineAccessor("filters", engine.makeNative("filters", buttonFilters), engine.makeNative("filters", ignoreSet));
    proto->defineOwn("cacheAsBitmap", Value(false));
    proto->defineOwn("blendMode", Value("normal"));
    proto->defineOwn("tabIndex", Value());
    // new Button() makes a button object that stands for no button on the stage.
    FunctionObject *ctor = engine.makeConstructor("Button", [](NativeCall &call) {
        giveNativeState<ClassState>(call, "Button");
        return call.thisValue;
    }, proto);
    engine.global()->defineOwn("Button", Value(ctor), PropFlags::DontEnum);
}

} // namespace swf::script
