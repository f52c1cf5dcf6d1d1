// ContextMenu: the items of the menu a right click opens. The course player opens no such menu,
// but scripts build and read the object: new ContextMenu(onSelect) has its callback, an empty
// customItems array and the built-in items all shown; hideBuiltInItems() hides them; copy()
// makes a menu with the same settings. A ContextMenuItem is a custom item's settings: caption,
// onSelect, separatorBefore (false unless given), enabled and visible (true unless given).
#include "engine.h"

namespace swf::script {

namespace {

const char *const builtInNames[] = {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"};

void fillMenu(Engine &engine, Object *menu, const Value &onSelect, Object *itemsFrom)
{
    menu->set(engine, "onSelect", onSelect);
    Object *items = engine.makeObject();
    for (const char *name : builtInNames)
        items->set(engine, name, itemsFrom ? itemsFrom->get(engine, name) : Value(true));
    menu->set(engine, "builtInItems", Value(items));
    menu->set(engine, "customItems", Value(engine.makeArray(std::span<const Value>())));
}

Value contextMenuConstruct(NativeCall &call)
{
    if (Object *self = call.thisObject())
        fillMenu(call.engine, self, call.arg(0), nullptr);
    return call.thisValue;
}

Value contextMenuHideBuiltInItems(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *items = self ? self->get(call.engine, "builtInItems").asObject() : nullptr;
    if (!items)
        return {};
    for (const char *name : builtInNames)
        items->set(call.engine, name, Value(false));
    return {};
}

Value contextMenuCopy(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    Object *copy = call.engine.makeObject(self->proto());
    fillMenu(call.engine, copy, self->get(call.engine, "onSelect"), self->get(call.engine, "builtInItems").asObject());
    Object *custom = self->get(call.engine, "customItems").asObject();
    if (custom) {
        const Value none;
        copy->set(call.engine, "customItems", call.engine.callMethod(Value(custom), "slice", std::span<const Value>(&none, 0)));
    }
    return Value(copy);
}

const NativeMethod methods[] = {
    {"hideBuiltInItems", contextMenuHideBuiltInItems},
    {"copy", contextMenuCopy},
};

const char *const itemFields[] = {"caption", "onSelect", "separatorBefore", "enabled", "visible"};

void fillItem(Engine &engine, Object *item, std::span<const Value> values)
{
    for (size_t i = 0; i < std::size(itemFields); ++i) {
        Value v = i < values.size() ? values[i] : Value();
        if (i >= 2 && v.isUndefined())
            v = Value(i > 2);
        item->set(engine, itemFields[i], v);
    }
}

// new ContextMenuItem(caption, onSelect, separatorBefore, enabled, visible)
Value contextMenuItemConstruct(NativeCall &call)
{
    if (Object *self = call.thisObject())
        fillItem(call.engine, self, call.args);
    return call.thisValue;
}

Value contextMenuItemCopy(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    Object *copy = call.engine.makeObject(self->proto());
    Value values[std::size(itemFields)];
    for (size_t i = 0; i < std::size(itemFields); ++i)
        values[i] = self->get(call.engine, itemFields[i]);
    fillItem(call.engine, copy, values);
    return Value(copy);
}

const NativeMethod itemMethods[] = {
    {"copy", contextMenuItemCopy},
};

} // namespace

void installContextMenuClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("ContextMenu", contextMenuConstruct, proto);
    engine.global()->defineOwn("ContextMenu", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);

    Object *itemProto = engine.makeObject();
    engine.defineMethods(itemProto, itemMethods);
    FunctionObject *itemCtor = engine.makeConstructor("ContextMenuItem", contextMenuItemConstruct, itemProto);
    engine.global()->defineOwn("ContextMenuItem", Value(static_cast<Object *>(itemCtor)), PropFlags::DontEnum);
}

} // namespace swf::script
