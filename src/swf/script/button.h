// A button's script object (version 6 files): a view of the button on the stage with the
// display properties (_x.._alpha, _name, _target, _parent), the children its state shows by
// instance name, and the event methods the player calls (onPress, onRelease, onRollOver...).
#pragma once

#include "object.h"

#include "player/displaylist.h"

#include <memory>
#include <string>

namespace swf::script {

class ButtonObject final : public Object
{
public:
    ButtonObject(Object *proto, DisplayObject &obj) : Object(proto), m_obj(&obj), m_alive(obj.alive) {}

    const char *className() const override { return "Button"; }
    bool nativeKind() const override { return true; }
    bool isButton() const override { return true; }

    // The button while it is on the stage; nullptr after.
    DisplayObject *displayObject() const { return m_alive.expired() ? nullptr : m_obj; }

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;
    void specialKeys(Engine &engine, std::vector<std::string> &names) override;

private:
    DisplayObject *m_obj;
    std::weak_ptr<int> m_alive;
};

// Whether a button object (or a clip's) takes the pointer: not once a script set `enabled`
// to false.
bool pointerEnabled(Engine &engine, Object *object);

} // namespace swf::script
