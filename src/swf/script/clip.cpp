#include "clip.h"

#include "engine.h"

#include <cctype>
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

bool ClipObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    TimelineInstance *t = timeline();
    if (!t)
        return false;
    // Children by instance name come before the clip's variables of the same name? No: the
    // variables first; children are looked up when no variable has the name (see Interpreter).
    (void)engine;
    (void)name;
    (void)out;
    return false;
}

bool ClipObject::setSpecial(Engine &, std::string_view, const Value &)
{
    return false;
}

} // namespace swf::script
