#include "clip.h"

#include "engine.h"

#include <cctype>
#include <algorithm>
#include <functional>

namespace swf::script {

namespace cliptree {

namespace {

bool sameName(std::string_view a, std::string_view b, bool caseInsensitive)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = caseInsensitive ? char(std::tolower(static_cast<unsigned char>(a[i]))) : a[i];
        const char y = caseInsensitive ? char(std::tolower(static_cast<unsigned char>(b[i]))) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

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

bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return sameName(a, b, true);
}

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
        if (!obj.name.empty() && sameName(obj.name, name, caseInsensitive))
            return &obj;
    }
    return nullptr;
}

} // namespace cliptree

namespace {

bool isMagic(std::string_view name, std::string_view magic)
{
    return name.size() == magic.size() && cliptree::sameNameNoCase(name, magic);
}

} // namespace

bool ClipObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    TimelineInstance *t = timeline();
    if (!t || name.empty())
        return false;
    TimelineInstance &root = engine.player().root();
    // Flash 4 files have no _parent and _root as properties.
    if (name[0] == '_' && engine.version() >= 5) {
        if (isMagic(name, "_parent")) {
            const cliptree::Location loc = cliptree::locate(root, t);
            out = loc.parent ? Value(static_cast<Object *>(engine.clipObject(loc.parent))) : Value();
            return true;
        }
        if (isMagic(name, "_root")) {
            out = Value(static_cast<Object *>(engine.rootClip()));
            return true;
        }
    }
    if (name[0] == '_') {
        if (isMagic(name, "_currentframe")) {
            out = Value(double(std::max(1, t->frame() + 1)));
            return true;
        }
        if (isMagic(name, "_totalframes") || isMagic(name, "_framesloaded")) {
            out = Value(double(t == &root ? engine.player().frameCount() : t->def().frameCount()));
            return true;
        }
        if (isMagic(name, "_name")) {
            const cliptree::Location loc = cliptree::locate(root, t);
            out = Value(loc.object ? loc.object->name : std::string());
            return true;
        }
        if (isMagic(name, "_target")) {
            // Slash form: "/" for the root, "/a/b" below it.
            std::string path = cliptree::pathOf(root, t);
            std::string slash = path.size() > 7 ? path.substr(7) : std::string();
            for (char &c : slash)
                c = c == '.' ? '/' : c;
            out = Value("/" + slash);
            return true;
        }
        if (isMagic(name, "_x") || isMagic(name, "_y")) {
            const cliptree::Location loc = cliptree::locate(root, t);
            const double v = loc.object ? (name[1] == 'x' || name[1] == 'X' ? loc.object->matrix.tx : loc.object->matrix.ty) / 20.0 : 0.0;
            out = Value(v);
            return true;
        }
    }
    // Children by instance name, unless a variable of the clip has that name.
    if (findOwn(name))
        return false;
    if (DisplayObject *child = cliptree::childNamed(*t, name, engine.heap().caseInsensitive())) {
        if (child->timeline) {
            out = Value(static_cast<Object *>(engine.clipObject(child->timeline.get())));
            return true;
        }
    }
    return false;
}

bool ClipObject::setSpecial(Engine &, std::string_view, const Value &)
{
    return false;
}

} // namespace swf::script
