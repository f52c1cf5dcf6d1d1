// The script object of a text field on the stage, and the TextField, TextFormat and Selection
// classes.
#pragma once

#include "object.h"

#include "player/displaylist.h"

#include <memory>
#include <string>

namespace swf::script {

// A view of a text field: it follows its display object while that lives, and then whatever
// field stands at the same target path, as clip objects do.
class TextFieldObject final : public Object
{
public:
    TextFieldObject(Object *proto, DisplayObject &obj, std::string path);
    const char *className() const override { return "TextField"; }
    bool nativeKind() const override { return true; }

    // The field's display object, nullptr when there is none.
    DisplayObject *object(Engine &engine) const;
    TextField *field(Engine &engine) const;

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;

private:
    DisplayObject *m_obj;
    std::weak_ptr<int> m_alive;
    std::string m_path;
};

// The one object of a text field (made on first use; kept while the field is on the stage).
TextFieldObject *textFieldObject(Engine &engine, DisplayObject &field);
// The same, as a value (a clip's child fields are read through it).
Value textFieldValue(Engine &engine, DisplayObject &field);
// The display object of a text field's script object; nullptr for any other value.
DisplayObject *textFieldOf(Engine &engine, const Value &v);
// The field that shows `text` as the variable it was read from (see Value::origin): Flash 4 and
// 5 movies scroll a field through its variable, "myText.scroll". Null when none does.
DisplayObject *fieldShowing(Engine &engine, const Value &text);
void installTextFieldClasses(Engine &engine);

} // namespace swf::script
