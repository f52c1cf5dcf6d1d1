// A movie clip's script object: its timeline variables, plus a view of its display object
// (properties such as _x, children by instance name). The object stays valid after its clip
// has gone; Engine::resolveClip then finds whatever clip now stands at its target path.
#pragma once

#include "object.h"

#include "player/displaylist.h"

#include <memory>
#include <string>

namespace swf::script {

class ClipObject final : public Object
{
public:
    ClipObject(Object *proto, TimelineInstance *timeline, std::string path)
        : Object(proto), m_timeline(timeline), m_alive(timeline->aliveToken()), m_path(std::move(path)) {}

    const char *className() const override { return "MovieClip"; }
    bool isClip() const override { return true; }

    bool alive() const { return !m_alive.expired(); }
    // The timeline while the clip lives; nullptr after.
    TimelineInstance *timeline() const { return alive() ? m_timeline : nullptr; }
    // Dot path from the level ("_level0.menu.item") as it was when the object was made.
    const std::string &path() const { return m_path; }

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;

private:
    TimelineInstance *m_timeline;
    std::weak_ptr<int> m_alive;
    std::string m_path;
};

// Display-tree walks the script layer needs until the player offers them itself.
namespace cliptree {
// The display object that runs `timeline` and the timeline holding it; both null for the root.
struct Location
{
    DisplayObject *object = nullptr;
    TimelineInstance *parent = nullptr;
};
Location locate(TimelineInstance &root, const TimelineInstance *timeline);
// Dot path of a timeline below the root ("_level0" for the root itself).
std::string pathOf(TimelineInstance &root, const TimelineInstance *timeline);
// The child with instance name `name` (compared without case for old files).
bool sameNameNoCase(std::string_view a, std::string_view b);
DisplayObject *childNamed(TimelineInstance &parent, std::string_view name, bool caseInsensitive);
} // namespace cliptree

} // namespace swf::script
