#include "clip.h"

#include "engine.h"
#include "textfieldclass.h"
#include "format/asciicase.h"

#include <algorithm>
#include <cctype>

namespace swf::script {

namespace {

const char *const propertyNames[] = {"_x",           "_y",         "_xscale",      "_yscale",    "_currentframe",
                                     "_totalframes", "_alpha",     "_visible",     "_width",     "_height",
                                     "_rotation",    "_target",    "_framesloaded", "_name",     "_droptarget",
                                     "_url",         "_highquality", "_focusrect", "_soundbuftime", "_quality",
                                     "_xmouse",      "_ymouse"};

} // namespace

namespace cliptree {

namespace {

bool search(TimelineInstance &parent, const TimelineInstance *wanted, Location &out, std::string *path, int nesting)
{
    if (nesting > 64)
        return false;
    for (auto &[depth, obj] : const_cast<DisplayList &>(parent.displayList())) {
        if (!obj.timeline)
            continue;
        if (obj.timeline.get() == wanted) {
            out.object = &obj;
            out.parent = &parent;
            if (path)
                *path = "." + obj.name;
            return true;
        }
        if (search(*obj.timeline, wanted, out, path, nesting + 1)) {
            if (path)
                *path = "." + obj.name + *path;
            return true;
        }
    }
    return false;
}

} // namespace

Location locate(TimelineInstance &root, const TimelineInstance *timeline)
{
    Location loc;
    if (timeline != &root)
        search(root, timeline, loc, nullptr, 0);
    return loc;
}

std::string pathOf(TimelineInstance &root, const TimelineInstance *timeline)
{
    if (timeline == &root)
        return "_level0";
    Location loc;
    std::string path;
    if (!search(root, timeline, loc, &path, 0))
        return {};
    return "_level0" + path;
}

DisplayObject *childNamed(TimelineInstance &parent, std::string_view name, bool caseInsensitive)
{
    for (auto &[depth, obj] : const_cast<DisplayList &>(parent.displayList())) {
        if (!obj.name.empty() && swf::sameName(obj.name, name, caseInsensitive))
            return &obj;
    }
    return nullptr;
}

} // namespace cliptree

Value propertyValue(Engine &engine, DisplayObject &obj, int index)
{
    const Player::PropertyValue v = engine.player().property(obj, Player::Property(index));
    if (v.isString)
        return Value(v.string);
    if (index == int(Player::Property::Visible))
        return Value(v.number != 0);
    return Value(v.number);
}

bool displayProperty(int index)
{
    using P = Player::Property;
    return index >= 0 && index != int(P::CurrentFrame) && index != int(P::TotalFrames)
           && index != int(P::FramesLoaded) && index != int(P::DropTarget);
}

void setPropertyValue(Engine &engine, DisplayObject &obj, int index, const Value &value)
{
    if (index == int(Player::Property::Name))
        engine.player().setName(obj, toString(engine, value, engine.version()));
    else
        engine.player().setProperty(obj, Player::Property(index), toNumber(engine, value, engine.version()));
}

int clipPropertyIndex(std::string_view name)
{
    if (name.size() < 2 || name[0] != '_')
        return -1;
    for (int i = 0; i < int(std::size(propertyNames)); ++i) {
        if (swf::equalsIgnoringCase(name, propertyNames[i]))
            return i;
    }
    return -1;
}

DisplayObject *ClipObject::displayObject(Engine &engine) const
{
    TimelineInstance *t = timeline();
    if (!t)
        return nullptr;
    if (DisplayObject *owner = t->owner())
        return owner;
    return engine.player().levelOf(*t);
}

bool ClipObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    TimelineInstance *t = timeline();
    if (!t || name.empty())
        return false;
    Player &player = engine.player();
    if (name[0] == '_') {
        // Flash 4 files have no _parent and _root as properties.
        if (engine.version() >= 5 && swf::equalsIgnoringCase(name, "_parent")) {
            // A clip in a button's state has the button as its parent.
            DisplayObject *obj = displayObject(engine);
            out = obj ? engine.displayValue(Player::parentObject(*obj)) : Value();
            return true;
        }
        if (engine.version() >= 5 && swf::equalsIgnoringCase(name, "_root")) {
            DisplayObject *level = player.levelOf(*t);
            out = level && level->timeline ? Value(static_cast<Object *>(engine.clipObject(level->timeline.get())))
                                           : Value(static_cast<Object *>(engine.rootClip()));
            return true;
        }
        // A clip's _levelN is that level (_level alone is level 0), in version 5 files too.
        if (engine.version() >= 5 && name.size() >= 6 && swf::equalsIgnoringCase(name.substr(0, 6), "_level") &&
            std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            ClipObject *level = engine.levelClip(name.size() == 6 ? std::string("0") : std::string(name.substr(6)));
            if (!level)
                return false;
            out = Value(static_cast<Object *>(level));
            return true;
        }
        const int index = clipPropertyIndex(name);
        if (index >= 0) {
            DisplayObject *obj = displayObject(engine);
            if (!obj)
                return false;
            // Version 6 clips have a _focusrect of their own: null until set.
            if (index == int(Player::Property::FocusRect) && engine.version() >= 6 && obj->parent) {
                out = obj->focusRect ? Value(*obj->focusRect) : Value::null();
                return true;
            }
            out = propertyValue(engine, *obj, index);
            return true;
        }
    }
    // Children by instance name, unless a variable of the clip has that name.
    if (findOwn(name))
        return false;
    if (DisplayObject *child = player.childByName(*t, name)) {
        if (child->timeline) {
            out = Value(static_cast<Object *>(engine.clipObject(child->timeline.get())));
            return true;
        }
        if (child->text) {
            out = textFieldValue(engine, *child);
            return true;
        }
        if (child->character && child->character->kind == CharacterKind::Button) {
            out = engine.displayValue(child);
            return true;
        }
        // A video has an object of its own in files that have the Video class.
        if (child->character && child->character->kind == CharacterKind::Video) {
            out = engine.displayValue(child);
            if (!out.isUndefined())
                return true;
        }
        // A named shape (or static text, bitmap...) has no object of its own: its name
        // stands for the clip that holds it.
        if (!child->scriptable()) {
            out = Value(static_cast<Object *>(this));
            return true;
        }
    }
    return false;
}

// A property keeps its value when given something that is not a number. Files before version 7
// read undefined and null as 0 everywhere else (Flash 4 "abc" too), but not here: the property
// stays as it was.
static double propertyNumber(Engine &engine, const Value &value)
{
    if (value.isUndefined() || value.isNull())
        return std::numeric_limits<double>::quiet_NaN();
    if (engine.version() > 4)
        return toNumber(engine, value, engine.version());
    if (value.isString())
        return stringToNumber(value.asString(), 5);
    return toNumber(engine, value, engine.version());
}

bool ClipObject::setSpecial(Engine &engine, std::string_view name, const Value &value)
{
    const int index = clipPropertyIndex(name);
    if (index < 0)
        return false;
    DisplayObject *obj = displayObject(engine);
    if (!obj)
        return false;
    if (index == int(Player::Property::Name)) {
        // The player names the clip itself, with the conversions it has had since Flash 5
        // (true is "true" even in a Flash 4 file).
        engine.player().setName(*obj, toString(engine, value, std::max(5, engine.version())));
        return true;
    }
    if (index == int(Player::Property::Quality)) {
        // Set by name; any other text leaves the quality as it was.
        static const char *const names[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
        const std::string q = toString(engine, value, engine.version());
        for (int i = 0; i < 4; ++i)
            if (swf::equalsIgnoringCase(q, names[i]))
                engine.player().setQuality(i);
        return true;
    }
    if (index == int(Player::Property::FocusRect)) {
        // Version 6 clips keep their own (null: the movie's again); before, every clip's
        // _focusrect is the movie's, which undefined and null leave alone.
        if (engine.version() >= 6 && obj->parent) {
            obj->focusRect = value.isNullish() ? std::nullopt : std::optional<bool>(toBoolean(value, engine.version()));
            return true;
        }
        if (value.isNullish())
            return true;
    }
    engine.player().setProperty(*obj, Player::Property(index), propertyNumber(engine, value));
    return true;
}

void ClipObject::specialKeys(Engine &engine, std::vector<std::string> &names)
{
    // for..in over a clip lists its named children too, after its own properties (highest
    // depth first).
    TimelineInstance *t = timeline();
    if (!t)
        return;
    const DisplayList &list = t->displayList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->second.timeline && !it->second.name.empty() && !findOwn(it->second.name))
            names.push_back(it->second.name);
    }
    (void)engine;
}

} // namespace swf::script
