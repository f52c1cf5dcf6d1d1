// ContextMenu: the items of the menu a right click opens. The course player opens no such menu,
// but scripts build and read the object: new ContextMenu(onSelect) has its callback, an empty
// customItems array and the built-in items all shown; hideBuiltInItems() hides them; copy()
// makes a menu with the same settings.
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

} // namespace

void installContextMenuClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("ContextMenu", contextMenuConstruct, proto);
    engine.global()->defineOwn("ContextMenu", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
