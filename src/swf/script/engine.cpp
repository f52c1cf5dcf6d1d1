#include "engine.h"
#include "format/asciicase.h"

#include "arrayclass.h"
#include "button.h"
#include "builtins.h"
#include "clip.h"
#include "inputstate.h"
#include "interpreter.h"
#include "textfieldclass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace swf::script {

Engine::Engine(Player &player)
    : m_player(player)
    , m_version(player.header().version)
{
    // Names are not case-sensitive in files of version 6 and below.
    m_heap.setCaseInsensitive(m_version <= 6);
    m_heap.setVersion(m_version);
    m_objectProto = m_heap.make<Object>(nullptr);
    m_functionProto = m_heap.make<Object>(m_objectProto);
    // _global inherits nothing: it has no valueOf or toString, and compares equal to undefined.
    m_global = m_heap.make<Object>(nullptr);
    m_interp = std::make_unique<Interpreter>(*this);
    installBuiltins(*this);
    m_player.setScriptHost(this);
}

Engine::~Engine()
{
    m_player.setScriptHost(nullptr);
}

bool Engine::chargeActions(uint64_t count)
{
    return m_interp->chargeActions(count);
}

void Engine::run(Player &, const QueuedActions &actions)
{
    if (!actions.actions)
        return;
    // A clip's event actions run on the clip's own timeline, which its construct event, queued
    // as the clip is placed, comes before.
    if (actions.kind == QueuedKind::ClipAction && actions.object && !actions.objectAlive.expired()
        && actions.object->timeline) {
        runActions(actions.object->timeline.get(), *actions.actions);
        return;
    }
    if (actions.alive.expired())
        return;
    runActions(actions.timeline, *actions.actions);
}

namespace {

const char *eventMethodName(ClipEventKind e)
{
    switch (e) {
    case ClipEventKind::Load: return "onLoad";
    case ClipEventKind::EnterFrame: return "onEnterFrame";
    case ClipEventKind::Unload: return "onUnload";
    case ClipEventKind::MouseMove: return "onMouseMove";
    case ClipEventKind::MouseDown: return "onMouseDown";
    case ClipEventKind::MouseUp: return "onMouseUp";
    case ClipEventKind::KeyDown: return "onKeyDown";
    case ClipEventKind::KeyUp: return "onKeyUp";
    case ClipEventKind::Data: return "onData";
    case ClipEventKind::Press: return "onPress";
    case ClipEventKind::Release: return "onRelease";
    case ClipEventKind::ReleaseOutside: return "onReleaseOutside";
    case ClipEventKind::RollOver: return "onRollOver";
    case ClipEventKind::RollOut: return "onRollOut";
    case ClipEventKind::DragOver: return "onDragOver";
    case ClipEventKind::DragOut: return "onDragOut";
    default: return nullptr;
    }
}

} // namespace

// A clip of a symbol that Object.registerClass tied to a class becomes an instance of it: its
// prototype is the class's, and the constructor runs with the clip as `this`. This comes after
// the clip's construct and initialize clip events (a component's parameters are set there)
// and before its first frame and load event. A clip of no class has its onConstruct method
// called instead (version 6 on), where it finds one.
void Engine::constructRegistered(const QueuedActions &q)
{
    if (!q.object || q.objectAlive.expired() || !q.object->timeline)
        return;
    Object *ctor = nullptr;
    Object *registry = q.object->character ? prototypeOf("__registeredClasses") : nullptr;
    for (const std::string &name : registry ? registry->ownKeys(false) : std::vector<std::string>()) {
        if (m_player.exportedCharacter(*q.object->timeline, name) != q.object->character)
            continue;
        Object *f = registry->get(*this, name).asObject();
        if (f && f->isFunction())
            ctor = f;
        break;
    }
    if (!ctor) {
        ClipObject *clip = m_version >= 6 ? clipObjectOf(q.object) : nullptr;
        Object *hook = clip ? clip->get(*this, "onConstruct").asObject() : nullptr;
        if (!hook || !hook->isFunction())
            return;
        maybeCollect();
        ++m_runDepth;
        callFunction(hook, Value(static_cast<Object *>(clip)), {});
        --m_runDepth;
        return;
    }
    ClipObject *clip = clipObjectOf(q.object);
    if (!clip)
        return;
    Object *proto = ctor->get(*this, "prototype").asObject();
    if (proto)
        clip->setProto(proto);
    // As `new` does: the instance knows its constructor (for super() in it).
    clip->defineOwn("__constructor__", Value(ctor), PropFlags::DontEnum);
    if (m_version <= 6)
        clip->defineOwn("constructor", Value(ctor), PropFlags::DontEnum);
    maybeCollect();
    ++m_runDepth;
    callFunction(ctor, Value(static_cast<Object *>(clip)), {});
    --m_runDepth;
}

void Engine::event(Player &, const QueuedActions &q)
{
    if (q.kind == QueuedKind::Construct) {
        constructRegistered(q);
        return;
    }
    if (q.kind != QueuedKind::EventMethod)
        return;
    maybeCollect();
    ++m_runDepth;
    if (!q.object) {
        // No object: the Key or Mouse listeners hear of it.
        switch (q.event) {
        case ClipEventKind::KeyDown: keyPressed(*this, q.keyCode); break;
        case ClipEventKind::KeyUp: keyReleased(*this, q.keyCode); break;
        case ClipEventKind::MouseDown: mousePressed(*this); break;
        case ClipEventKind::MouseUp: mouseReleased(*this); break;
        case ClipEventKind::MouseMove: mouseMoved(*this); break;
        default: break;
        }
    } else if (const char *method = eventMethodName(q.event); method && !q.objectAlive.expired()) {
        // A clip's object, or a button's (buttons are objects from version 6 on).
        Object *target = clipObjectOf(q.object);
        if (!target && m_version >= 6 && q.object->character && q.object->character->kind == CharacterKind::Button)
            target = buttonObject(q.object);
        if (target) {
            const Value fn = target->get(*this, method);
            if (Object *f = fn.asObject(); f && f->isFunction())
                callFunction(f, Value(target), {});
        }
    }
    --m_runDepth;
}

bool Engine::handlesPointer(Player &, const DisplayObject &obj)
{
    ClipObject *clip = clipObjectOf(const_cast<DisplayObject *>(&obj));
    if (!clip)
        return false;
    for (const char *name : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut"}) {
        if (Object *f = clip->get(*this, name).asObject(); f && f->isFunction())
            return true;
    }
    return false;
}

bool Engine::pointerEnabled(Player &, const DisplayObject &obj)
{
    // Only objects a script has seen can have been turned off: no object is made here.
    Object *o = nullptr;
    if (obj.timeline) {
        const auto it = m_clips.find(obj.timeline.get());
        o = it != m_clips.end() && it->second->alive() ? it->second : nullptr;
    } else if (const auto it = m_buttons.find(obj.serial); it != m_buttons.end()) {
        o = it->second->displayObject() ? it->second : nullptr;
    }
    return !o || swf::script::pointerEnabled(*this, o);
}

bool Engine::handlesEvent(Player &, const DisplayObject &obj, ClipEventKind kind)
{
    const char *method = eventMethodName(kind);
    ClipObject *clip = method && obj.timeline ? clipObject(obj.timeline.get()) : nullptr;
    if (!clip)
        return false;
    Object *f = clip->get(*this, method).asObject();
    return f && f->isFunction();
}

void Engine::tickStarted(Player &)
{
    m_interp->startFrame();
    maybeCollect();
    if (m_tickHooks.empty())
        return;
    // The time of the tick about to run: tick 1 is at 0.
    const double rate = m_player.frameRate();
    const double now = m_player.ticks() * (rate > 0 ? 1000.0 / rate : 1000.0 / 12);
    ++m_runDepth;
    for (auto &hook : m_tickHooks)
        hook(*this, now);
    --m_runDepth;
    m_player.runQueuedActions();
}

void Engine::addTickHook(std::function<void(Engine &, double nowMs)> hook)
{
    m_tickHooks.push_back(std::move(hook));
}

void Engine::runActions(TimelineInstance *timeline, std::span<const uint8_t> bytes)
{
    if (!timeline)
        return;
    maybeCollect();
    ++m_runDepth;
    m_interp->runScript(bytes, clipObject(timeline));
    --m_runDepth;
}

void Engine::trace(const std::string &line)
{
    if (m_trace)
        m_trace->trace(line);
}

void Engine::warning(const std::string &line)
{
    // A script that keeps failing would flood the log: after so many, one last line says so.
    constexpr int WarningLimit = 100;
    if (!m_trace || m_warnings > WarningLimit)
        return;
    ++m_warnings;
    m_trace->warning(m_warnings > WarningLimit ? "Warning: Reached warning limit of " + std::to_string(WarningLimit) : line);
}

void Engine::problem(std::string message)
{
    if (m_problems.size() < 64)
        m_problems.push_back(std::move(message));
}

Object *Engine::makeObject(Object *proto)
{
    return m_heap.make<Object>(proto ? proto : m_objectProto);
}

Object *Engine::functionPrototypeFor(int version)
{
    // Version 5 files see functions with nothing behind them (no valueOf, no toString, no call):
    // a function's __proto__ is hidden from them until a script clears its Since6 bit.
    (void)version;
    return m_functionProto;
}

void Engine::giveConstructor(Object *fn)
{
    if (m_functionCtor && fn && fn->isFunction() && !fn->findOwnAnyVersion("constructor"))
        fn->defineOwn("constructor", Value(static_cast<Object *>(m_functionCtor)), PropFlags::DontEnum);
}

void Engine::setFunctionConstructor(FunctionObject *ctor, std::span<Object *const> madeBefore)
{
    m_functionCtor = ctor;
    for (Object *holder : madeBefore) {
        giveConstructor(holder);
        holder->forEachOwn([this](Property &p) { giveConstructor(p.value.asObject()); });
    }
}

FunctionObject *Engine::makeNative(const std::string &name, NativeFunction fn)
{
    auto *f = m_heap.make<FunctionObject>(functionPrototypeFor(m_version));
    giveConstructor(f);
    f->name = name;
    f->native = fn;
    return f;
}

FunctionObject *Engine::makeConstructor(const std::string &name, NativeFunction fn, Object *proto)
{
    FunctionObject *f = makeNative(name, fn);
    f->defineOwn("prototype", Value(proto), PropFlags::DontEnum | PropFlags::DontDelete);
    proto->defineOwn("constructor", Value(f), PropFlags::DontEnum);
    m_classProtos[name] = proto;
    return f;
}

void Engine::defineMethods(Object *target, std::span<const NativeMethod> methods)
{
    for (const NativeMethod &m : methods)
        target->defineOwn(m.name, Value(makeNative(m.name, m.fn)), m.flags | PropFlags::DontDelete);
}

Object *Engine::prototypeOf(const std::string &className) const
{
    const auto it = m_classProtos.find(className);
    return it == m_classProtos.end() ? nullptr : it->second;
}

void Engine::setPrototypeOf(const std::string &className, Object *proto)
{
    m_classProtos[className] = proto;
}

void Engine::registerNative(int classId, int index, Object *fn)
{
    if (fn)
        m_natives[uint32_t(classId) << 16 | uint16_t(index)] = fn;
}

Object *Engine::nativeFunction(int classId, int index) const
{
    if (classId < 0 || classId > 0xffff || index < 0 || index > 0xffff)
        return nullptr;
    const auto it = m_natives.find(uint32_t(classId) << 16 | uint16_t(index));
    return it == m_natives.end() ? nullptr : it->second;
}

Value Engine::callFunction(Object *fn, const Value &thisValue, std::span<const Value> args)
{
    if (!fn || !fn->isFunction())
        return {};
    auto *f = static_cast<FunctionObject *>(fn);
    if (f->native) {
        // A native that converts its `this` or arguments can land in itself again (an array that
        // holds itself, toString borrowed from String.prototype): bound the nesting like scripts'.
        if (m_nativeDepth >= m_maxRecursion) {
            problem("native calls nested too deep; the innermost gave undefined");
            return {};
        }
        ++m_nativeDepth;
        NativeCall call{*this, thisValue, args, f, m_version, false};
        Value result = runNative(f, call);
        --m_nativeDepth;
        return result;
    }
    if (f->code)
        return m_interp->callScript(f, thisValue, args, false);
    return {};
}

Value Engine::runNative(FunctionObject *fn, NativeCall &call)
{
    m_runningNatives.push_back({fn, m_interp->frameCount()});
    Value result = call.constructing && fn->nativeConstruct ? fn->nativeConstruct(call) : fn->native(call);
    m_runningNatives.pop_back();
    return result;
}

FunctionObject *Engine::nativeCalledAt(size_t scriptFrames) const
{
    if (m_runningNatives.empty() || m_runningNatives.back().scriptFrames != scriptFrames)
        return nullptr;
    return m_runningNatives.back().fn;
}

Value Engine::callMethod(const Value &thisValue, std::string_view name, std::span<const Value> args)
{
    Object *o = toObject(thisValue);
    if (!o)
        return {};
    const Value fn = o->get(*this, name);
    return callFunction(fn.asObject(), thisValue, args);
}

Value Engine::construct(Object *fn, std::span<const Value> args)
{
    if (!fn || !fn->isFunction())
        return {};
    auto *f = static_cast<FunctionObject *>(fn);
    // A constructor without an object for its prototype (a built-in function that is no class,
    // or a prototype set to a number) makes an instance that inherits nothing; its __proto__
    // reads as that prototype value. A prototype hidden from the movie's version still makes
    // the instances (a version 5 TextField's).
    Value protoValue = f->get(*this, "prototype");
    if (Property *p = protoValue.isObject() ? nullptr : f->findOwnAnyVersion("prototype"); p && !p->getter)
        protoValue = p->value;
    Object *instance = makeObject(protoValue.asObject());
    if (!protoValue.isObject())
        instance->set(*this, "__proto__", protoValue);
    // The constructor is remembered as the instance's hidden `__constructor__` (super uses it),
    // which version 5 files do not see; `constructor` is inherited from the prototype.
    instance->defineOwn("__constructor__", Value(fn), PropFlags::DontEnum | PropFlags::Since6);
    if (m_version <= 6)
        instance->defineOwn("constructor", Value(fn), PropFlags::DontEnum);
    Value result;
    const size_t heapMark = m_heap.size();
    if (f->native || f->nativeConstruct) {
        NativeCall call{*this, Value(instance), args, f, m_version, true};
        result = runNative(f, call);
    } else if (f->code) {
        result = m_interp->callScript(f, Value(instance), args, true);
    }
    // A native constructor may hand back an object of its own kind; script constructors'
    // return values are ignored unless they are objects. One of its own class it made for this
    // `new` inherits from the constructor's prototype as it is now (a script may have replaced
    // it, and a built-in reached through ASnative has none), as `new` gives any instance.
    if (result.isObject() && (f->native || f->nativeConstruct)) {
        Object *made = result.asObject();
        Object *classProto = prototypeOf(f->name);
        if (made != instance && classProto && made->proto() == classProto && classProto != protoValue.asObject() &&
            m_heap.madeSince(heapMark, made)) {
            made->setProto(protoValue.asObject());
            if (!protoValue.isObject())
                made->set(*this, "__proto__", protoValue);
        }
        return result;
    }
    return Value(instance);
}

// valueOf for numbers and comparisons (an object it gives back stays an object: the caller
// decides), toString for strings.
Value Engine::objectToPrimitive(const Value &v, int version, bool hintString)
{
    Object *o = v.asObject();
    if (!o)
        return v;
    (void)version;
    if (v.isMovieClip() && !hintString)
        return v;
    const Value fn = o->get(*this, hintString ? "toString" : "valueOf");
    Object *f = fn.asObject();
    if (!f || !f->isFunction()) {
        // No method at all (an object with no prototype, such as _global): no primitive value.
        return Value();
    }
    return callFunction(f, v, {});
}

Object *Engine::toObject(const Value &v)
{
    switch (v.type()) {
    case ValueType::Object: return v.asObject();
    case ValueType::MovieClip: return resolveClip(v);
    case ValueType::String: return prototypeOf("String");
    case ValueType::Number: return prototypeOf("Number");
    case ValueType::Boolean: return prototypeOf("Boolean");
    default: return nullptr;
    }
}

ClipObject *Engine::clipObject(TimelineInstance *timeline)
{
    if (!timeline)
        return nullptr;
    const auto it = m_clips.find(timeline);
    if (it != m_clips.end() && it->second->alive())
        return it->second;
    DisplayObject *obj = timeline->owner() ? timeline->owner() : m_player.levelOf(*timeline);
    std::string path = obj ? m_player.targetPath(*obj) : std::string("_level0");
    auto *clip = m_heap.make<ClipObject>(prototypeOf("MovieClip") ? prototypeOf("MovieClip") : m_objectProto, timeline,
                                         std::move(path));
    m_clips[timeline] = clip;
    return clip;
}

ClipObject *Engine::clipObjectOf(DisplayObject *obj)
{
    return obj && obj->timeline ? clipObject(obj->timeline.get()) : nullptr;
}

ButtonObject *Engine::buttonObject(DisplayObject *obj)
{
    if (!obj || !obj->character || obj->character->kind != CharacterKind::Button)
        return nullptr;
    if (const auto it = m_buttons.find(obj->serial); it != m_buttons.end() && it->second->displayObject() == obj)
        return it->second;
    Object *proto = prototypeOf("Button");
    auto *button = m_heap.make<ButtonObject>(proto ? proto : m_objectProto, *obj);
    m_buttons[obj->serial] = button;
    return button;
}

Value Engine::displayValue(DisplayObject *obj)
{
    if (!obj || !obj->character)
        return {};
    if (obj->timeline)
        return Value(static_cast<Object *>(clipObject(obj->timeline.get())));
    if (obj->text)
        return textFieldValue(*this, *obj);
    if (obj->character->kind == CharacterKind::Video)
        return videoValue(*this, *obj);
    if (obj->character->kind != CharacterKind::Button)
        return {};
    if (m_version >= 6)
        return Value(static_cast<Object *>(buttonObject(obj)));
    // Before version 6 a button is no object: a script reaching one gets the clip it sits in.
    DisplayObject *holder = Player::parentObject(*obj);
    return holder && holder->timeline ? Value(static_cast<Object *>(clipObject(holder->timeline.get()))) : Value();
}

std::string Engine::buttonTargetPath(const Object *button)
{
    const DisplayObject *obj =
        button && button->isButton() ? static_cast<const ButtonObject *>(button)->displayObject() : nullptr;
    return obj ? m_player.targetPath(*obj) : std::string();
}

ClipObject *Engine::rootClip()
{
    return clipObject(&m_player.root());
}

ClipObject *Engine::resolveClip(const Value &v)
{
    // Asked of the object before the cast: ClipObject is final, so a call through the cast
    // pointer would not ask the object at all.
    Object *o = v.asObject();
    if (!o || !o->isClip())
        return nullptr;
    auto *clip = static_cast<ClipObject *>(o);
    if (clip->alive())
        return clip;
    // Gone: whatever clip now stands at the same path.
    DisplayObject *level = m_player.levelOf(m_player.root());
    if (!level)
        return nullptr;
    DisplayObject *obj = m_player.resolveTarget(*level, clip->path());
    return clipObjectOf(obj);
}

std::string Engine::clipTargetPath(const Value &v)
{
    ClipObject *clip = resolveClip(v);
    if (!clip)
        return {};
    DisplayObject *obj = clip->displayObject(*this);
    return obj ? m_player.targetPath(*obj) : clip->path();
}

Object *Engine::makeArray(std::span<const Value> values)
{
    return swf::script::makeArray(*this, values);
}

int Engine::frameOfLabel(TimelineInstance &timeline, const std::string &label)
{
    return timeline.def().frameOfLabel(label);
}

ClipObject *Engine::levelClip(const std::string &level)
{
    char *end = nullptr;
    const long n = std::strtol(level.c_str(), &end, 10);
    if (level.empty() || *end || n < 0 || n > 0x7fff)
        return nullptr;
    return clipObjectOf(m_player.level(int(n)));
}

void Engine::duplicateClip(ClipObject *clip, const std::string &name, int depth)
{
    if (DisplayObject *obj = clip ? clip->displayObject(*this) : nullptr)
        m_player.duplicate(*obj, name, depth);
}

void Engine::removeClip(ClipObject *clip)
{
    if (DisplayObject *obj = clip ? clip->displayObject(*this) : nullptr)
        m_player.remove(*obj);
}

void Engine::startDrag(DisplayObject *obj, bool lockCenter, const double *box)
{
    if (!obj)
        return;
    std::optional<Rect> constraint;
    if (box) {
        // Pixels to twips (NaN as 0, far ones held within the range drawings keep); the corners
        // in either order.
        const auto twips = [](double px) {
            return std::isnan(px) ? 0 : int32_t(std::clamp(std::trunc(px * 20), -1e8, 1e8));
        };
        const int32_t xa = twips(box[0]), ya = twips(box[1]), xb = twips(box[2]), yb = twips(box[3]);
        constraint = Rect{Twips{std::min(xa, xb)}, Twips{std::max(xa, xb)}, Twips{std::min(ya, yb)},
                          Twips{std::max(ya, yb)}};
    }
    m_player.startDrag(*obj, lockCenter, constraint);
}

void Engine::endDrag()
{
    m_player.stopDrag();
}

void Engine::stopSounds()
{
    m_player.soundOutput().stopAll();
}

void Engine::beginGesture(bool fresh)
{
    m_inGesture = true;
    if (fresh)
        m_gestureUsed = false;
}

// getURL: http, https and mailto addresses go to the desktop, one per click or key of the
// student's; every other scheme (javascript:, file:, relative names) is refused. The window
// named does not matter: the desktop has only its browser.
void Engine::openUrl(const std::string &url, const std::string &)
{
    const size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    for (char &c : scheme)
        c = asciiLower(c);
    const bool allowed = scheme == "http" || scheme == "https" || scheme == "mailto";
    if (!allowed || !m_inGesture || m_gestureUsed || !m_urlOpener) {
        problem("getURL refused: " + url.substr(0, 80));
        return;
    }
    m_gestureUsed = true;
    m_urlOpener->open(url);
}

void Engine::addRootProvider(std::function<void(Marker &)> provider)
{
    m_rootProviders.push_back(std::move(provider));
}

void Engine::maybeCollect()
{
    if (m_runDepth > 0)
        return;
    // Many objects made, or properties or text grown by a quarter of what all may hold: a few
    // arrays of garbage with many elements each weigh as much as many small objects.
    const bool objects = m_heap.size() >= m_heapAtLastGc + ScriptLimits::GcEvery;
    const bool properties = liveProperties() >= m_propertiesAtLastGc + m_propertyLimit / 4;
    const bool text = liveTextBytes() >= m_textAtLastGc + ScriptLimits::MaxLiveTextBytes / 4;
    if (!objects && !properties && !text)
        return;
    m_heap.collect([this](Marker &m) {
        m.mark(m_global);
        m.mark(m_objectProto);
        m.mark(m_functionProto);
        m.mark(m_functionCtor);
        for (auto &[name, proto] : m_classProtos)
            m.mark(proto);
        for (auto &[id, fn] : m_natives)
            m.mark(fn);
        for (auto it = m_clips.begin(); it != m_clips.end();) {
            // A gone clip's object lives on only while something refers to it.
            if (!it->second->alive()) {
                it = m_clips.erase(it);
                continue;
            }
            m.mark(it->second);
            ++it;
        }
        for (auto it = m_buttons.begin(); it != m_buttons.end();) {
            if (!it->second->displayObject()) {
                it = m_buttons.erase(it);
                continue;
            }
            m.mark(it->second);
            ++it;
        }
        m_interp->markRoots(m);
        for (auto &p : m_rootProviders)
            p(m);
    });
    m_heapAtLastGc = m_heap.size();
    m_propertiesAtLastGc = liveProperties();
    m_textAtLastGc = liveTextBytes();
}

void Engine::maybeCollectBetweenCalls()
{
    if (m_interp->frameCount() != 0 || !m_runningNatives.empty())
        return;
    const int depth = m_runDepth;
    m_runDepth = 0;
    maybeCollect();
    m_runDepth = depth;
}

double Engine::movieTime() const
{
    const double rate = m_player.frameRate();
    const double interval = rate > 0 ? 1000.0 / rate : 1000.0 / 12;
    return std::max(0, m_player.ticks() - 1) * interval;
}

} // namespace swf::script
