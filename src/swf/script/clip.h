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
    bool nativeKind() const override { return true; }
    bool isClip() const override { return true; }

    bool alive() const { return !m_alive.expired(); }
    // The timeline while the clip lives; nullptr after.
    TimelineInstance *timeline() const { return alive() ? m_timeline : nullptr; }
    // The display object that runs the timeline (a level's object for a movie's root).
    DisplayObject *displayObject(Engine &engine) const;
    // Dot path from the level ("_level0.menu.item") as it was when the object was made.
    const std::string &path() const { return m_path; }

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;
    void specialKeys(Engine &engine, std::vector<std::string> &names) override;

private:
    TimelineInstance *m_timeline;
    std::weak_ptr<int> m_alive;
    std::string m_path;
};

// Display-tree walks for code that has no player at hand (the player's own navigation is
// preferred: Player::childByName, targetPath, resolveTarget).
namespace cliptree {
struct Location
{
    DisplayObject *object = nullptr;
    TimelineInstance *parent = nullptr;
};
Location locate(TimelineInstance &root, const TimelineInstance *timeline);
std::string pathOf(TimelineInstance &root, const TimelineInstance *timeline);
DisplayObject *childNamed(TimelineInstance &parent, std::string_view name, bool caseInsensitive);
} // namespace cliptree

// The property number (GetProperty's) of a name such as "_x"; -1 for none.
int clipPropertyIndex(std::string_view name);
// Property number `index` of `obj` as scripts read it: text, a boolean for _visible, else a number.
Value propertyValue(Engine &engine, DisplayObject &obj, int index);
// Whether property number `index` is one a button or a video has: a clip's, but for those of a
// timeline (_currentframe, _totalframes, _framesloaded) and _droptarget.
bool displayProperty(int index);
// Writes property number `index` of a button or a video as scripts do: _name as text, the others
// as numbers.
void setPropertyValue(Engine &engine, DisplayObject &obj, int index, const Value &value);

} // namespace swf::script
