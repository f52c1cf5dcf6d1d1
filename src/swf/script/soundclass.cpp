// Sound: attachSound on an exported sound, start(offset, loops), stop, volume, pan and
// transform, duration, position, onSoundComplete. A Sound made on a clip works on that clip's
// sounds (those its timeline starts, its stream, and those attached to it); one made without
// (or on null or undefined) works on the whole movie's, whose volume and pan act on top of every
// clip's. Volume and pan belong to the clip, not to the Sound: two Sounds on one clip share
// them, and a clip made again starts afresh. The root is a clip like the others here: a Sound
// on _root has a volume of its own, apart from the whole movie's.
//
// loadSound reads an MP3 file through the movie's loader (beside the movie, or in the course
// archive; never the network) at once, as the original player reads a local file: onLoad(true)
// or onLoad(false) comes before loadSound returns. A streaming sound starts playing as it
// loads; an event sound waits for start(). Once a sound is loaded, start, duration and position
// are the loaded sound's, whatever is attached. The file's ID3 tags become the sound's `id3`
// object, and onID3 hears of them before onLoad.
#include "builtins.h"
#include "clip.h"
#include "dataloader.h"
#include "engine.h"

#include "format/id3.h"
#include "player/character.h"
#include "player/soundoutput.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace swf::script {

namespace {

// The state of a Sound, held by the object `new Sound` made (or a subclass's, through super()).
struct SoundState final : NativeState
{
    static constexpr char Kind[] = "Sound";
    const char *kind() const override { return Kind; }
    bool getSpecial(Engine &engine, Object &, std::string_view name, Value &out) override;
    void markChildren(Marker &m) override { m.mark(target); }

    bool hasTarget = false; // made with an argument: works on that clip, while it lives
    Value target;           // the clip reference it was made with
    const SoundCharacter *attached = nullptr;
    std::weak_ptr<int> attachedAlive; // the timeline whose movie the sound came from
    uint64_t voice = 0;               // the last start's voice
    std::shared_ptr<const LoadedSound> loaded; // the last loadSound's, when it was an MP3
    bool streaming = false;
    uint64_t loadedVoice = 0;
    std::optional<double> fileBytes; // the size of the last file loadSound read
};

// The Sound objects whose sounds play, kept from the collector until their sound ends, so
// that onSoundComplete reaches them (held as a class prototype is, which makes it a root). A
// sound stopped, or one that gave its place to another, lets its object go.
class SoundRegistry final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "SoundRegistry"; }
    void markChildren(Marker &m) override
    {
        for (auto &[voice, obj] : playing)
            m.mark(obj);
    }
    std::unordered_map<uint64_t, Object *> playing;
};

constexpr const char *RegistryKey = "__sounds";

SoundRegistry *registry(Engine &engine)
{
    return static_cast<SoundRegistry *>(engine.prototypeOf(RegistryKey));
}

SoundState *self(NativeCall &call)
{
    return nativeStateOf<SoundState>(call.thisObject());
}

// The sounds a Sound object acts on: those of the clip it was made on, or the whole movie's.
struct Group
{
    SoundState *sound = nullptr;
    Object *object = nullptr; // the Sound object, which hears onSoundComplete
    const void *key = nullptr; // the clip's timeline; nullptr for the whole movie
    TimelineInstance *timeline = nullptr;
};

// Nothing when `this` is no Sound, or the clip it was made on is gone.
std::optional<Group> groupOf(NativeCall &call)
{
    SoundState *s = self(call);
    if (!s)
        return std::nullopt;
    Group g;
    g.sound = s;
    g.object = call.thisObject();
    TimelineInstance *root = &call.engine.player().root();
    if (!s->hasTarget) {
        g.timeline = root;
        return g;
    }
    ClipObject *clip = call.engine.resolveClip(s->target);
    if (!clip || !clip->timeline())
        return std::nullopt;
    // A removed clip that waits for its unload event has no sounds to control any more for
    // version 5 code; from version 6 on it keeps them until it is gone.
    if (const DisplayObject *d = clip->displayObject(call.engine); d && d->leaving && call.version < 6)
        return std::nullopt;
    g.timeline = clip->timeline();
    g.key = g.timeline;
    return g;
}

const SoundCharacter *exportedSound(Engine &engine, TimelineInstance *timeline, const std::string &name)
{
    const Character *c = engine.player().exportedCharacter(*timeline, name);
    return c && c->kind == CharacterKind::Sound ? static_cast<const SoundCharacter *>(c) : nullptr;
}

// Both read as undefined until a sound is attached.
bool SoundState::getSpecial(Engine &engine, Object &, std::string_view name, Value &out)
{
    const bool duration = engine.sameName(name, "duration");
    if (!duration && !engine.sameName(name, "position"))
        return false;
    if (loaded) {
        const double length = loaded->mp3.durationMs();
        const double at = loadedVoice ? engine.player().soundOutput().positionMs(loadedVoice) : 0.0;
        out = Value(duration ? length : at < 0 ? length : at);
        return true;
    }
    if (!attached || attachedAlive.expired()) {
        out = Value();
        return true;
    }
    if (duration) {
        out = Value(engine.player().soundDurationMs(*attached));
    } else {
        const double at = voice ? engine.player().soundOutput().positionMs(voice) : -1;
        out = Value(at < 0 ? (voice ? engine.player().soundDurationMs(*attached) : 0.0) : at);
    }
    return true;
}

Value soundConstruct(NativeCall &call)
{
    // `new Sound` and super() give `this` the state; Sound() without new makes a Sound too.
    Object *self = call.constructing ? call.thisObject() : nullptr;
    if (!self) {
        Object *proto = call.engine.prototypeOf("Sound");
        self = call.engine.makeObject(proto ? proto : call.engine.objectPrototype());
    }
    if (self->hasNativeState())
        return call.thisValue;
    auto state = std::make_unique<SoundState>();
    SoundState *s = state.get();
    self->adoptNativeState(std::move(state));
    // null and undefined name no clip: the Sound is the whole movie's, as one made without.
    if (call.count() > 0 && !call.arg(0).isUndefined() && !call.arg(0).isNull()) {
        s->hasTarget = true;
        const Value arg = call.arg(0);
        if (arg.isMovieClip())
            s->target = arg;
    }
    self->defineOwn("checkPolicyFile", Value(false), PropFlags::DontEnum);
    return Value(self);
}

Value soundAttach(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g || call.count() == 0)
        return {};
    SoundState *s = g->sound;
    s->attached = exportedSound(call.engine, g->timeline, call.string(0));
    s->attachedAlive = s->attached ? g->timeline->aliveToken() : std::weak_ptr<int>();
    s->voice = 0;
    return {};
}

// Voices stopped will not end: their objects are let go.
void forgetStopped(Engine &engine)
{
    SoundRegistry *r = registry(engine);
    if (!r)
        return;
    for (uint64_t voice : engine.player().soundOutput().takeStopped())
        r->playing.erase(voice);
}

// A streaming sound has one voice: it starts again from the offset, once.
void startLoaded(Engine &engine, const Group &g, double offset, int loops)
{
    SoundState *s = g.sound;
    SoundOutput &out = engine.player().soundOutput();
    if (s->streaming && s->loadedVoice)
        out.stopVoice(s->loadedVoice);
    s->loadedVoice = out.startLoaded(s->loaded, g.key, offset, s->streaming ? 1 : loops);
    if (s->loadedVoice)
        registry(engine)->playing[s->loadedVoice] = g.object;
    forgetStopped(engine);
}

Value soundStart(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    SoundState *s = g->sound;
    const double offset = call.count() > 0 ? call.number(0) : 0.0;
    const double loops = call.count() > 1 ? call.number(1) : 1.0;
    if (s->loaded) {
        startLoaded(call.engine, *g, std::isfinite(offset) && offset > 0 ? offset : 0.0,
                    std::isfinite(loops) && loops >= 1 ? int(std::min(loops, 65535.0)) : 1);
        return {};
    }
    if (!s->attached || s->attachedAlive.expired())
        return {};
    SoundOutput &out = call.engine.player().soundOutput();
    s->voice = out.startFor(*s->attached, g->key, std::isfinite(offset) && offset > 0 ? offset : 0.0,
                            std::isfinite(loops) && loops >= 1 ? int(std::min(loops, 65535.0)) : 1);
    if (s->voice)
        registry(call.engine)->playing[s->voice] = g->object;
    forgetStopped(call.engine);
    return {};
}

// stop() stops the clip's sounds (every sound for the movie's Sound); stop(name) only that
// exported sound.
Value soundStop(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    SoundOutput &out = call.engine.player().soundOutput();
    if (call.count() > 0) {
        if (const SoundCharacter *only = exportedSound(call.engine, g->timeline, call.string(0)))
            out.stopFor(g->key, only);
    } else {
        out.stopFor(g->key, nullptr);
    }
    forgetStopped(call.engine);
    return {};
}

double percent(double share)
{
    return std::round(share * 100.0 * 1e6) / 1e6;
}

Value soundSetVolume(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    SoundTransform t = call.engine.player().soundTransform(g->key);
    const double v = call.number(0);
    t.volume = std::isfinite(v) ? std::trunc(v) / 100.0 : 0.0;
    call.engine.player().setSoundTransform(g->key, t);
    return {};
}

Value soundGetVolume(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    return Value(percent(call.engine.player().soundTransform(g->key).volume));
}

// Pan turns the far side down and leaves the near side whole; it keeps the volume.
Value soundSetPan(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    const double p = call.number(0);
    // Any pan past 100 either way is all the way (held within int first).
    SoundTransform t = SoundTransform::fromVolumePan(100, std::isfinite(p) ? int(std::clamp(std::trunc(p), -1000.0, 1000.0)) : 0);
    t.volume = call.engine.player().soundTransform(g->key).volume;
    call.engine.player().setSoundTransform(g->key, t);
    return {};
}

Value soundGetPan(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    const SoundTransform t = call.engine.player().soundTransform(g->key);
    // Panned right turns the left side down, and the other way round.
    return Value(percent(t.leftToLeft < 1.0 ? 1.0 - t.leftToLeft : -(1.0 - t.rightToRight)));
}

// Only the parts the object has change.
Value soundSetTransform(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    Object *o = call.arg(0).asObject();
    if (!g || !o)
        return {};
    SoundTransform t = call.engine.player().soundTransform(g->key);
    const struct {
        const char *name;
        double *slot;
    } parts[] = {{"ll", &t.leftToLeft}, {"lr", &t.leftToRight}, {"rr", &t.rightToRight}, {"rl", &t.rightToLeft}};
    for (const auto &p : parts) {
        if (!o->has(call.engine, p.name))
            continue;
        const double n = toNumber(call.engine, o->get(call.engine, p.name), call.version);
        *p.slot = std::isfinite(n) ? std::trunc(n) / 100.0 : 0.0;
    }
    call.engine.player().setSoundTransform(g->key, t);
    return {};
}

Value soundGetTransform(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g)
        return {};
    const SoundTransform t = call.engine.player().soundTransform(g->key);
    Object *o = call.engine.makeObject();
    o->set(call.engine, "ll", Value(percent(t.leftToLeft)));
    o->set(call.engine, "lr", Value(percent(t.leftToRight)));
    o->set(call.engine, "rr", Value(percent(t.rightToRight)));
    o->set(call.engine, "rl", Value(percent(t.rightToLeft)));
    return Value(o);
}

Value soundGetDuration(NativeCall &call)
{
    Value v;
    if (SoundState *s = self(call))
        s->getSpecial(call.engine, *call.thisObject(), "duration", v);
    return v;
}

Value soundGetPosition(NativeCall &call)
{
    Value v;
    if (SoundState *s = self(call))
        s->getSpecial(call.engine, *call.thisObject(), "position", v);
    return v;
}

// The file's bytes count whether or not they were an MP3; a file not found counts none.
Value soundLoad(NativeCall &call)
{
    const std::optional<Group> g = groupOf(call);
    if (!g || call.count() == 0)
        return {};
    SoundState *s = g->sound;
    std::optional<std::string> file = loadNow(call.engine, call.string(0));
    s->loaded.reset();
    s->loadedVoice = 0;
    s->streaming = toBoolean(call.arg(1), call.version);
    s->fileBytes = file ? std::optional<double>(double(file->size())) : std::nullopt;
    std::vector<Id3Field> tags;
    if (file) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(file->data()), file->size());
        Expected<Mp3File> mp3 = scanMp3File(bytes);
        if (mp3 && mp3->frames > 0) {
            tags = readId3Tags(bytes);
            s->loaded = std::make_shared<const LoadedSound>(LoadedSound{std::move(*file), *mp3});
        }
    }
    // The file's tags, as the sound's `id3`; a file without any leaves the sound none.
    Object *sound = call.thisObject();
    sound->remove(call.engine, "id3");
    if (!tags.empty()) {
        Object *id3 = call.engine.makeObject();
        for (const Id3Field &f : tags)
            id3->defineOwn(f.name, Value(f.value));
        sound->defineOwn("id3", Value(id3));
        call.engine.callMethod(call.thisValue, "onID3", {});
    }
    if (s->loaded && s->streaming)
        startLoaded(call.engine, *g, 0.0, 1);
    const Value ok(s->loaded != nullptr);
    call.engine.callMethod(call.thisValue, "onLoad", std::span<const Value>(&ok, 1));
    return {};
}

Value soundBytes(NativeCall &call)
{
    SoundState *s = self(call);
    return s && s->fileBytes ? Value(*s->fileBytes) : Value();
}

// Nothing sets a sound's duration or position.
Value soundNothing(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"attachSound", soundAttach},       {"start", soundStart},
    {"stop", soundStop},                {"setVolume", soundSetVolume},
    {"getVolume", soundGetVolume},      {"setPan", soundSetPan},
    {"getPan", soundGetPan},            {"setTransform", soundSetTransform},
    {"getTransform", soundGetTransform},
};

const NativeMethod methodsSince6[] = {
    {"getDuration", soundGetDuration}, {"setDuration", soundNothing},  {"getPosition", soundGetPosition},
    {"setPosition", soundNothing},     {"loadSound", soundLoad},       {"getBytesLoaded", soundBytes},
    {"getBytesTotal", soundBytes},
};

// Voices that played to their end: their Sound objects hear onSoundComplete, once.
void soundTick(Engine &engine)
{
    SoundRegistry *r = registry(engine);
    if (!r)
        return;
    forgetStopped(engine);
    for (uint64_t voice : engine.player().soundOutput().takeEnded()) {
        const auto it = r->playing.find(voice);
        if (it == r->playing.end())
            continue;
        Object *obj = it->second;
        r->playing.erase(it);
        if (obj->get(engine, "onSoundComplete").asObject())
            engine.callMethod(Value(obj), "onSoundComplete", {});
    }
}

} // namespace

size_t soundObjectsPlaying(Engine &engine)
{
    const SoundRegistry *r = registry(engine);
    return r ? r->playing.size() : 0;
}

void installSoundClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    if (engine.version() >= 6)
        engine.defineMethods(proto, methodsSince6);
    engine.setPrototypeOf("Sound", proto);
    FunctionObject *ctor = engine.makeConstructor("Sound", soundConstruct, proto);
    ctor->nativeConstruct = soundConstruct;
    engine.global()->defineOwn("Sound", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
    auto *reg = engine.heap().make<SoundRegistry>(nullptr);
    engine.setPrototypeOf(RegistryKey, reg);
    engine.addTickHook([](Engine &e, double) { soundTick(e); });
}

} // namespace swf::script
