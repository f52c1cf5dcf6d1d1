// The script engine: runs the movie's ActionScript for the player. It owns the heap, the global
// object and the built-in classes, gives each timeline a script object (ClipObject), and
// implements the player's ScriptHost so every script of the movie comes here.
#pragma once

#include "object.h"
#include "value.h"

#include "player/player.h"
#include "format/asciicase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace swf::script {

class Interpreter;
class ClipObject;
class ButtonObject;

// Bounds on what a script may take; a script past them is stopped and the movie goes on.
struct ScriptLimits
{
    static constexpr int DefaultRecursion = 256;
    static constexpr uint64_t ActionsPerScript = 2'000'000; // one frame's worth of work and more
    // All the scripts of one frame tick (and the events before it), each within its own budget:
    // thousands of clips each running a long script would otherwise hold the frame for minutes.
    static constexpr uint64_t ActionsPerFrame = 20'000'000;
    static constexpr size_t MaxObjects = 2'000'000;         // live script objects
    static constexpr size_t MaxStringBytes = 64u << 20;     // one string
    static constexpr size_t MaxLiveTextBytes = 256u << 20;  // all long strings values hold
    static constexpr size_t MaxLiveProperties = 4'000'000;  // all objects' properties
    static constexpr size_t GcEvery = 20'000;               // allocations between collections
};

// Where trace() lines go.
class TraceSink
{
public:
    virtual ~TraceSink() = default;
    virtual void trace(const std::string &line) = 0;
    // The player's own warnings about a script, for the author's debugging log; most hosts
    // leave them out.
    virtual void warning(const std::string &) {}
};

// Hands an address to the desktop (the browser or the mail program). The engine asks only for
// http, https and mailto addresses, and only while the host says the movie handles the
// student's own click or key.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string &url) = 0;
};

class Engine final : public ScriptHost
{
public:
    explicit Engine(Player &player);
    ~Engine() override;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // ScriptHost: a frame script of a timeline.
    void run(Player &player, const QueuedActions &actions) override;
    void tickStarted(Player &player) override;
    // Event methods (onEnterFrame, onPress...) of clips, and the Key and Mouse listeners.
    void event(Player &player, const QueuedActions &q) override;
    bool wantsEventMethods() const override { return true; }
    bool handlesPointer(Player &player, const DisplayObject &obj) override;
    bool handlesEvent(Player &player, const DisplayObject &obj, ClipEventKind kind) override;
    bool pointerEnabled(Player &player, const DisplayObject &obj) override;
    // Variables of text fields bound to them (textfieldbinding.cpp).
    BoundVariable readVariable(Player &player, TimelineInstance &owner, const std::string &variable) override;
    void writeVariable(Player &player, TimelineInstance &owner, const std::string &variable, const std::string &value) override;
    // Text field events: the field's handlers and listeners (textfieldclass.cpp).
    void textEvent(Player &player, DisplayObject &field, TextEvent event, DisplayObject *other) override;
    // tabEnabled, tabIndex and tabChildren of the object's script object (textfieldclass.cpp).
    TabSettings tabSettings(Player &player, const DisplayObject &obj) override;
    // Called at each tick's start with the movie's time then (ms): timers (setInterval) hook in.
    void addTickHook(std::function<void(Engine &, double nowMs)> hook);

    // Runs action bytes with `timeline` as target (button and clip event actions, tests).
    void runActions(TimelineInstance *timeline, std::span<const uint8_t> bytes);

    Player &player() { return m_player; }
    Heap &heap() { return m_heap; }
    // Names compare as the movie's version says (without regard to case up to version 6).
    bool sameName(std::string_view a, std::string_view b) { return swf::sameName(a, b, m_heap.caseInsensitive()); }
    int version() const { return m_version; }
    void setTraceSink(TraceSink *sink) { m_trace = sink; }
    void trace(const std::string &line);
    void warning(const std::string &line);
    // Problems met (a script stopped, bad bytecode), for dumps and tests.
    const std::vector<std::string> &problems() const { return m_problems; }
    void problem(std::string message);

    // Objects and functions, for the built-ins.
    Object *global() { return m_global; }
    Object *objectPrototype() { return m_objectProto; }
    Object *functionPrototype() { return m_functionProto; }
    // What a function made by code of this version inherits from (nothing before version 6).
    Object *functionPrototypeFor(int version);
    // Each function holds its constructor, Function, as a member of its own; the functions made
    // before Function itself get it here.
    void setFunctionConstructor(FunctionObject *ctor, std::span<Object *const> madeBefore);
    void giveConstructor(Object *fn);
    Object *makeObject(Object *proto = nullptr); // proto defaults to Object.prototype
    FunctionObject *makeNative(const std::string &name, NativeFunction fn);
    // A constructor function whose `prototype` is `proto` (and proto.constructor it).
    FunctionObject *makeConstructor(const std::string &name, NativeFunction fn, Object *proto);
    void defineMethods(Object *target, std::span<const NativeMethod> methods);
    // Prototypes of the built-in classes by name ("Array", "String"...), for code that makes
    // instances without going through the constructor; nullptr when not installed.
    Object *prototypeOf(const std::string &className) const;
    void setPrototypeOf(const std::string &className, Object *proto);
    // The player's numbered natives (ASnative(class, index)): nullptr when none has the number.
    void registerNative(int classId, int index, Object *fn);
    Object *nativeFunction(int classId, int index) const;

    // Calls a function value (native or script); undefined when it is not a function.
    Value callFunction(Object *fn, const Value &thisValue, std::span<const Value> args);
    // Calls method `name` of `thisValue` (looked up through its prototype chain).
    Value callMethod(const Value &thisValue, std::string_view name, std::span<const Value> args);
    // `new fn(args)`.
    Value construct(Object *fn, std::span<const Value> args);
    // Runs a native function (its constructing form when `call.constructing` and it has one);
    // the script functions it calls see it as their arguments.caller.
    Value runNative(FunctionObject *fn, NativeCall &call);
    // The native that the innermost running script frame called and that is running now, when
    // `scriptFrames` frames run (nullptr when a script frame was entered since, or none runs).
    FunctionObject *nativeCalledAt(size_t scriptFrames) const;
    // valueOf (or toString when hintString) of an object, as conversions need it.
    Value objectToPrimitive(const Value &v, int version, bool hintString);
    // The object a value's members are read from: objects themselves, wrappers' prototypes
    // for primitives (String.prototype for "abc"), nullptr for undefined and null.
    Object *toObject(const Value &v);

    // Movie clips. The object of a timeline (made on first use); the live object a clip
    // reference stands for (nullptr when the clip is gone and nothing stands at its path).
    ClipObject *clipObject(TimelineInstance *timeline);
    ClipObject *resolveClip(const Value &v);
    ClipObject *clipObjectOf(DisplayObject *obj); // nullptr for objects without a timeline
    std::string clipTargetPath(const Value &v); // "_level0.menu.item"; "" when gone
    ClipObject *rootClip();
    // Buttons: the object of a button on the stage (made on first use, kept while it is there).
    ButtonObject *buttonObject(DisplayObject *obj);
    // The value scripts see for a display object: a clip's object, a text field's, a button's (in
    // files of version 6; older files see the clip whose timeline holds the button), undefined
    // for shapes and the rest.
    Value displayValue(DisplayObject *obj);
    // The dot path of a button object ("_level0.menu.ok"); "" once the button has gone.
    std::string buttonTargetPath(const Object *button);

    // An array of the values.
    Object *makeArray(std::span<const Value> values);

    // Player operations scripts call.
    int frameOfLabel(TimelineInstance &timeline, const std::string &label);
    ClipObject *levelClip(const std::string &level); // "1" for _level1; nullptr when empty
    void duplicateClip(ClipObject *clip, const std::string &name, int depth);
    void removeClip(ClipObject *clip);
    void startDrag(DisplayObject *obj, bool lockCenter, const double *box);
    void endDrag();
    void stopSounds();
    // getURL to a window or the desktop, and loads into levels or clips.
    void openUrl(const std::string &url, const std::string &target);
    // Where getURL's addresses go; nullptr (the default) opens nothing.
    void setUrlOpener(UrlOpener *opener) { m_urlOpener = opener; }
    // The host wraps its handling of the student's own input in these: a press or a key down
    // begins a new gesture (`fresh`), its release resumes it. One address at most goes out per
    // gesture, and none outside them (a frame script, a timer, a pointer that only moves).
    void beginGesture(bool fresh);
    void endGesture() { m_inGesture = false; }
    void loadInto(const std::string &url, const std::string &target, bool variables, ClipObject *from);

    // Roots beyond the global object and the timelines (intervals, listeners).
    void addRootProvider(std::function<void(Marker &)> provider);
    // Collects garbage if enough was allocated since the last time; only between scripts.
    void maybeCollect();
    // The same from inside a tick's own work (timers calling one script after another): no
    // script or built-in is running at the moment, so nothing is held outside the roots.
    void maybeCollectBetweenCalls();

    // The movie's clock, milliseconds since it started: one frame interval a tick.
    double movieTime() const;
    std::mt19937 &random() { return m_random; }
    // Actions one script (with what it calls) may run before it is stopped.
    uint64_t actionLimit() const { return m_actionLimit; }
    void setActionLimit(uint64_t limit) { m_actionLimit = limit; }
    // Actions all scripts of one frame tick may run; past them the frame's scripts are stopped.
    uint64_t frameActionLimit() const { return m_frameActionLimit; }
    void setFrameActionLimit(uint64_t limit) { m_frameActionLimit = limit; }
    // Properties all objects may hold (liveProperties()) before a script is stopped.
    size_t propertyLimit() const { return m_propertyLimit; }
    void setPropertyLimit(size_t limit) { m_propertyLimit = limit; }
    int maxRecursion() const { return m_maxRecursion; }
    void setMaxRecursion(int depth) { m_maxRecursion = depth; }

    Interpreter &interpreter() { return *m_interp; }
    // A native's work for the running script: `count` elements or pieces, an action each.
    // False when that passes the script's budget (the script is stopped at its next action):
    // the native should not do the work.
    bool chargeActions(uint64_t count);

private:
    void constructRegistered(const QueuedActions &q);
    friend class ClipObject;
    Player &m_player;
    Heap m_heap;
    int m_version = 6;
    Object *m_global = nullptr;
    Object *m_objectProto = nullptr;
    Object *m_functionProto = nullptr;
    FunctionObject *m_functionCtor = nullptr;
    std::unordered_map<std::string, Object *> m_classProtos;
    std::unordered_map<uint32_t, Object *> m_natives; // (class << 16 | index) -> function
    std::unordered_map<const TimelineInstance *, ClipObject *> m_clips;
    std::unordered_map<uint64_t, ButtonObject *> m_buttons; // by the button's serial
    std::vector<std::function<void(Marker &)>> m_rootProviders;
    std::vector<std::function<void(Engine &, double)>> m_tickHooks;
    std::unique_ptr<Interpreter> m_interp;
    TraceSink *m_trace = nullptr;
    int m_warnings = 0;
    UrlOpener *m_urlOpener = nullptr;
    bool m_inGesture = false;   // the student's own click or key is being handled
    bool m_gestureUsed = false; // and an address already went out for it
    std::vector<std::string> m_problems;
    std::mt19937 m_random{0x4c756d6f};
    int m_maxRecursion = ScriptLimits::DefaultRecursion;
    uint64_t m_actionLimit = ScriptLimits::ActionsPerScript;
    uint64_t m_frameActionLimit = ScriptLimits::ActionsPerFrame;
    size_t m_propertyLimit = ScriptLimits::MaxLiveProperties;
    int m_nativeDepth = 0;
    struct RunningNative
    {
        FunctionObject *fn;
        size_t scriptFrames; // of the interpreter when it was called
    };
    std::vector<RunningNative> m_runningNatives;
    size_t m_heapAtLastGc = 0;
    size_t m_propertiesAtLastGc = 0;
    size_t m_textAtLastGc = 0;
    int m_runDepth = 0;
};

} // namespace swf::script
