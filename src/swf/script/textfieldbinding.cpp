#include "textfieldbinding.h"

#include "clip.h"
#include "engine.h"

namespace swf::script {

VariableSlot resolveVariable(Engine &engine, TimelineInstance &owner, const std::string &variable)
{
    VariableSlot slot;
    // The name is what follows the last ':' (slash paths) or else the last '.'.
    std::string path;
    const size_t colon = variable.rfind(':');
    const size_t cut = colon != std::string::npos ? colon : variable.rfind('.');
    if (cut != std::string::npos) {
        path = variable.substr(0, cut);
        slot.name = variable.substr(cut + 1);
    } else {
        slot.name = variable;
    }
    if (slot.name.empty())
        return slot;
    DisplayObject *from = Player::objectOf(owner);
    if (!from)
        return slot;
    // Clips by the names of the display tree, never through clip references that may have gone.
    if (DisplayObject *target = engine.player().resolveTarget(*from, path)) {
        if (target->timeline)
            slot.object = engine.clipObject(target->timeline.get());
        return slot;
    }
    // A dot path may pass through script objects held in variables ("obj.x"): read them as
    // properties from the field's own clip.
    if (colon != std::string::npos || path.find('/') != std::string::npos)
        return slot;
    Object *at = engine.clipObject(&owner);
    size_t i = 0;
    while (at && i <= path.size()) {
        size_t j = path.find('.', i);
        if (j == std::string::npos)
            j = path.size();
        const Value v = at->get(engine, path.substr(i, j - i));
        ClipObject *clip = engine.resolveClip(v);
        at = clip ? clip : v.asObject();
        i = j + 1;
    }
    slot.object = at;
    return slot;
}

ScriptHost::BoundVariable Engine::readVariable(Player &, TimelineInstance &owner, const std::string &variable)
{
    BoundVariable out;
    const VariableSlot slot = resolveVariable(*this, owner, variable);
    if (!slot.object)
        return out;
    out.found = true;
    out.onClip = slot.object->isClip();
    const Value value = slot.object->get(*this, slot.name);
    if (value.isUndefined())
        return out;
    out.defined = true;
    out.value = toString(*this, value, m_version);
    return out;
}

void Engine::writeVariable(Player &, TimelineInstance &owner, const std::string &variable, const std::string &value)
{
    const VariableSlot slot = resolveVariable(*this, owner, variable);
    if (slot.object)
        slot.object->set(*this, slot.name, Value(value));
}

} // namespace swf::script
