// Video: the script side of a video object (version 6 files). Its source would be a camera or a
// network stream, neither of which the course player offers, so attachVideo and clear leave
// the picture the object shows as it is. A video placed on the stage has an object of its own
// (a view of it, as a button's is) with its display properties.
#include "builtins.h"
#include "clip.h"
#include "engine.h"

#include "player/character.h"

#include <memory>
#include <unordered_map>

namespace swf::script {

namespace {

class VideoObject final : public Object
{
public:
    VideoObject(Object *proto, DisplayObject &obj) : Object(proto), m_obj(&obj), m_alive(obj.alive) {}
    const char *className() const override { return "Video"; }
    bool nativeKind() const override { return true; }

    // The video while it is on the stage; nullptr after.
    DisplayObject *displayObject() const { return m_alive.expired() ? nullptr : m_obj; }

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;

private:
    DisplayObject *m_obj;
    std::weak_ptr<int> m_alive;
};

// The objects of the videos on the stage, one per video, so that what a script hangs on one
// stays; entries go once their video has gone.
class VideoRegistry final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Videos"; }
    std::unordered_map<uint64_t, VideoObject *> objects;
    void markChildren(Marker &m) override
    {
        for (auto it = objects.begin(); it != objects.end();) {
            if (!it->second->displayObject()) {
                it = objects.erase(it);
            } else {
                m.mark(it->second);
                ++it;
            }
        }
    }
};

constexpr const char *RegistryKey = "__videos";

bool VideoObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    DisplayObject *obj = displayObject();
    if (!obj || name.empty() || name[0] != '_')
        return false;
    if (engine.sameName(name, "_parent")) {
        out = engine.displayValue(Player::parentObject(*obj));
        return true;
    }
    const int index = clipPropertyIndex(name);
    if (!displayProperty(index))
        return false;
    out = propertyValue(engine, *obj, index);
    return true;
}

bool VideoObject::setSpecial(Engine &engine, std::string_view name, const Value &value)
{
    DisplayObject *obj = displayObject();
    const int index = clipPropertyIndex(name);
    if (!obj || !displayProperty(index))
        return false;
    setPropertyValue(engine, *obj, index, value);
    return true;
}

Value videoConstruct(NativeCall &call)
{
    return call.thisValue;
}

Value videoNothing(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"attachVideo", videoNothing},
    {"clear", videoNothing},
};

} // namespace

Value videoValue(Engine &engine, DisplayObject &video)
{
    auto *reg = static_cast<VideoRegistry *>(engine.prototypeOf(RegistryKey));
    if (!reg || !video.character || video.character->kind != CharacterKind::Video)
        return {};
    if (const auto it = reg->objects.find(video.serial); it != reg->objects.end() && it->second->displayObject() == &video)
        return Value(static_cast<Object *>(it->second));
    Object *proto = engine.prototypeOf("Video");
    auto *o = engine.heap().make<VideoObject>(proto ? proto : engine.objectPrototype(), video);
    reg->objects[video.serial] = o;
    return Value(static_cast<Object *>(o));
}

void installVideoClass(Engine &engine)
{
    if (engine.version() < 6)
        return;
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    engine.setPrototypeOf("Video", proto);
    FunctionObject *ctor = engine.makeConstructor("Video", videoConstruct, proto);
    engine.global()->defineOwn("Video", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
    engine.setPrototypeOf(RegistryKey, engine.heap().make<VideoRegistry>(nullptr));
}

} // namespace swf::script
