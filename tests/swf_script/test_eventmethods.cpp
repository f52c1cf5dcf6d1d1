// Event methods of version 6 (onEnterFrame, onPress, onUnload...) and the Key and Mouse
// listeners, run by the engine as the player raises the events.
#include "scriptfixture.h"

#include "actionasm.h"
#include "script/clip.h"

#include <gtest/gtest.h>

using namespace swf::script;
using namespace testmovie;
using scripttest::Asm;
using swf::ActionCode;

namespace {

const Rgba red{255, 0, 0, 255};

// Traces "<method name>@<this>" (the method's name is the one it was made with).
Value logCall(NativeCall &call)
{
    const std::string self = call.thisValue.isMovieClip() ? call.engine.clipTargetPath(call.thisValue) : "object";
    call.engine.trace(call.callee->name + "@" + self);
    return {};
}

// Traces Key.getCode() as the handler sees it.
Value logKeyCode(NativeCall &call)
{
    const Value key = call.engine.global()->get(call.engine, "Key");
    call.engine.trace(call.callee->name + ":" + toString(call.engine, call.engine.callMethod(key, "getCode", {}), 6));
    return {};
}

struct TwoClips
{
    // A 10x10 clip "c" (sprite 10) at (10, 10), and "d" (sprite 10) beside it; two root frames.
    explicit TwoClips(std::vector<Tag> secondFrame = {})
    {
        std::vector<Tag> tags{rectShape(1, red, 0, 0, 10, 10), sprite(10, {place(1, 1), showFrame()}),
                              placeNamed(1, 10, "c", translate(10, 10)), placeNamed(2, 10, "d", translate(40, 10)),
                              showFrame()};
        tags.insert(tags.end(), secondFrame.begin(), secondFrame.end());
        tags.push_back(showFrame());
        stage = std::make_unique<scripttest::Stage>(std::make_shared<swf::Movie>(movie(std::move(tags))));
        stage->player->tick();
    }
    Engine &e() { return *stage->engine; }
    swf::Player &p() { return *stage->player; }
    ClipObject *clip(const char *name) { return e().clipObjectOf(p().childByName(p().root(), name)); }
    void give(Object *o, const char *method, NativeFunction fn = logCall)
    {
        o->set(e(), method, Value(static_cast<Object *>(e().makeNative(method, fn))));
    }
    std::string take()
    {
        std::string out;
        for (const std::string &l : stage->traces.lines)
            out += (out.empty() ? "" : " ") + l;
        stage->traces.lines.clear();
        return out;
    }
    std::unique_ptr<scripttest::Stage> stage;
};

struct EventMethods : ::testing::Test, TwoClips
{
};

struct EventMethodsRemoval : ::testing::Test, TwoClips
{
    // Frame 2 asks for typeof(c) and typeof(d) before the timeline removes both.
    EventMethodsRemoval()
        : TwoClips({actions(Asm().str("c").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace()
                                    .str("d").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace().bytes()),
                        remove(1), remove(2)})
    {
    }
};

} // namespace

TEST_F(EventMethods, RunWithTheirClipAsThisAndFollowTheMethodsSetNow)
{
    give(clip("c"), "onEnterFrame");
    p().tick();
    p().tick();
    EXPECT_EQ(take(), "onEnterFrame@_level0.c onEnterFrame@_level0.c");
    // Taken away or replaced by something that is not a function: nothing runs.
    clip("c")->set(e(), "onEnterFrame", Value(5));
    p().tick();
    EXPECT_EQ(take(), "");
    // Inherited methods count (a class's prototype, MovieClip.prototype).
    Object *proto = e().prototypeOf("MovieClip");
    give(proto, "onMouseDown");
    clip("c")->set(e(), "onEnterFrame", Value());
    p().mouseDown(0, 0);
    EXPECT_EQ(take(), "onMouseDown@_level0.d onMouseDown@_level0.c onMouseDown@_level0");
}

TEST_F(EventMethods, PointerMethodsMakeAClipTakeThePointer)
{
    struct Case
    {
        const char *method;
        double x, y; // where the pointer goes down and up, pixels
        const char *expected;
    } cases[] = {
        {"onPress", 15, 15, "onPress@_level0.c"},
        {"onRelease", 15, 15, "onRelease@_level0.c"},
        {"onRollOver", 15, 15, "onRollOver@_level0.c"},
        {"onRelease", 60, 60, ""}, // not over the clip
        {"onKeyDown", 15, 15, ""}, // not a pointer method: the clip stays transparent to it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        TwoClips fresh;
        fresh.give(fresh.clip("c"), c.method);
        fresh.p().mouseMove(c.x * 20, c.y * 20);
        fresh.p().mouseDown(c.x * 20, c.y * 20);
        fresh.p().mouseUp(c.x * 20, c.y * 20);
        EXPECT_EQ(fresh.take(), c.expected);
        EXPECT_EQ(fresh.p().pointerOverButton(), *c.expected != 0);
    }
}

// Traces as logCall does, then moves its clip far from the pointer.
Value logAndMoveAway(NativeCall &call)
{
    logCall(call);
    if (ClipObject *c = call.engine.resolveClip(call.thisValue))
        c->set(call.engine, "_x", Value(300.0));
    return {};
}

// A clip's onMouseDown and onMouseUp run before the pointer is tracked over the buttons: the
// clip they move away is neither pressed nor released on.
TEST(EventMethodsPointer, MouseEventsRunBeforeThePointerIsTracked)
{
    struct Case
    {
        const char *mover; // the method that moves "c" away
        const char *expected;
    } cases[] = {
        {"onMouseDown", "onMouseDown@_level0.c"},
        {"onMouseUp", "onPress@_level0.c onMouseUp@_level0.c onReleaseOutside@_level0.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mover);
        TwoClips t;
        for (const char *m : {"onPress", "onRelease", "onReleaseOutside"})
            t.give(t.clip("c"), m);
        t.give(t.clip("c"), c.mover, logAndMoveAway);
        t.p().mouseMove(15 * 20, 15 * 20);
        t.p().mouseDown(15 * 20, 15 * 20);
        t.p().mouseUp(15 * 20, 15 * 20);
        EXPECT_EQ(t.take(), c.expected);
        EXPECT_FALSE(t.p().pointerOverButton());
    }
}

TEST_F(EventMethods, KeyAndMouseListenersHearEachEventOnce)
{
    Object *listener = e().makeObject();
    give(listener, "onKeyDown", logKeyCode);
    give(listener, "onKeyUp", logKeyCode);
    give(listener, "onMouseDown");
    give(listener, "onMouseMove");
    const Value arg[] = {Value(listener)};
    e().callMethod(e().global()->get(e(), "Key"), "addListener", arg);
    e().callMethod(e().global()->get(e(), "Mouse"), "addListener", arg);
    // A clip's own key method runs only when the clip has the focus (or listens too).
    give(clip("c"), "onKeyDown", logKeyCode);
    p().keyDown(65, 'a');
    EXPECT_EQ(take(), "onKeyDown:65");
    clip("c")->set(e(), "focusEnabled", Value(true));
    e().callMethod(e().global()->get(e(), "Selection"), "setFocus", std::vector<Value>{Value("c")});
    p().keyDown(65, 'a');
    EXPECT_EQ(take(), "onKeyDown:65 onKeyDown:65");
    p().keyUp(65, 'a');
    EXPECT_EQ(take(), "onKeyUp:65");
    p().mouseMove(1, 1);
    p().mouseDown(1, 1);
    EXPECT_EQ(take(), "onMouseMove@object onMouseDown@object");
    e().callMethod(e().global()->get(e(), "Mouse"), "removeListener", arg);
    p().mouseDown(1, 1);
    EXPECT_EQ(take(), "");
}

// A clip the timeline removes goes at once, unless it has an unload handler: then it stays
// (found by name, its scripts still running) past its unload, until the root moves on.
TEST_F(EventMethodsRemoval, OnlyAClipWithAnUnloadHandlerOutstaysItsRemoval)
{
    give(clip("c"), "onUnload");
    p().tick();
    EXPECT_EQ(take(), "movieclip undefined onUnload@_level0.c");
    const swf::DisplayObject *waiting = p().childByName(p().root(), "c");
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->leaving);
    EXPECT_EQ(p().childByName(p().root(), "d"), nullptr);
    // The root goes back to frame 1, which places "c" and "d" anew: no clip is left waiting.
    p().tick();
    for (const auto &[depth, obj] : p().root().displayList())
        EXPECT_FALSE(obj.leaving) << obj.name;
}

// The actions of a clip's events run on the clip, also those of its construct and initialize
// events, which come before it has run a frame.
TEST(EventMethodsClipEvents, RunWithTheClipAsTarget)
{
    const std::vector<uint8_t> traceThis = Asm().str("this").op(ActionCode::GetVariable).trace().bytes();
    std::vector<Tag> tags{rectShape(1, red, 0, 0, 10, 10), sprite(10, {place(1, 1), showFrame()}),
                          placeNamed(1, 10, "c", std::nullopt,
                                     clipEvents({{ClipEvent::Construct, traceThis},
                                                 {ClipEvent::Initialize, traceThis},
                                                 {ClipEvent::Load, traceThis}})),
                          showFrame()};
    scripttest::Stage stage(std::make_shared<swf::Movie>(movie(std::move(tags))));
    stage.player->tick();
    EXPECT_EQ(stage.traces.lines, (std::vector<std::string>{"_level0.c", "_level0.c", "_level0.c"}));
}

// ---- Buttons as objects ------------------------------------------------------------------------

namespace {

using swf::ActionCode;

// Pushes the value of a dot path read member by member ("_parent._x": GetVariable, GetMember).
Asm &path(Asm &a, const std::string &p)
{
    size_t dot = p.find('.');
    a.str(p.substr(0, dot)).op(ActionCode::GetVariable);
    while (dot != std::string::npos) {
        const size_t next = p.find('.', dot + 1);
        a.str(p.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1)).op(ActionCode::GetMember);
        dot = next;
    }
    return a;
}

// Traces "<method name>@<this as a string>" (a button prints as its target path).
Value logButtonCall(NativeCall &call)
{
    call.engine.trace(call.callee->name + "@" + toString(call.engine, call.thisValue, 6));
    return {};
}

std::shared_ptr<swf::Movie> versioned(uint8_t version, std::vector<Tag> tags)
{
    auto m = std::make_shared<swf::Movie>(movie(std::move(tags)));
    m->header.version = version;
    return m;
}

} // namespace

// A clip in a button's state is a child of the button: its path goes through the button, and
// its _parent is the button's object in version 6, the timeline holding the button before.
TEST(EventMethodsButtons, ClipsInAButtonStateHaveTheButtonAsParent)
{
    Asm script;
    for (const char *p : {"this", "_parent", "_parent._x", "_root.b", "_root.b._name"})
        path(script, p).trace();
    path(script, "_parent").op(ActionCode::TypeOf).trace();
    struct Case
    {
        uint8_t version;
        std::vector<std::string> expected;
    } cases[] = {
        {6, {"_level0.b.instance1", "_level0.b", "10", "_level0.b", "b", "object"}},
        {5, {"_level0.b.instance1", "_level0", "0", "_level0", "", "movieclip"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.version));
        scripttest::Stage stage(versioned(
            c.version, {rectShape(1, red, 0, 0, 10, 10), sprite(10, {actions(script.bytes()), place(1, 1), showFrame()}),
                        button2(20, {buttonRecord(10, 1, "uod", translate(2, 3)), buttonRecord(1, 1, "h")}),
                        placeNamed(1, 20, "b", translate(10, 10)), showFrame()}));
        stage.player->tick();
        EXPECT_EQ(stage.traces.lines, c.expected);
    }
}

// A version 6 button's object: an instance of Button with its display properties, a depth, and
// the defaults scripts read (enabled, useHandCursor); a property set moves the button.
TEST(EventMethodsButtons, AButtonIsAnObjectWithDisplayProperties)
{
    Asm script;
    path(script, "b").op(ActionCode::TypeOf).trace();
    path(script, "b");
    path(script, "Button").op(ActionCode::InstanceOf).trace();
    script.num(0);
    path(script, "b").str("getDepth").op(ActionCode::CallMethod).trace();
    for (const char *p : {"b._name", "b._target", "b._x", "b._currentframe", "b.enabled", "b.useHandCursor", "b"})
        path(script, p).trace();
    path(script, "b").str("_x").num(30).op(ActionCode::SetMember);
    scripttest::Stage stage(versioned(6, {rectShape(1, red, 0, 0, 10, 10),
                                          button2(20, {buttonRecord(1, 1, "uodh")}),
                                          placeNamed(1, 20, "b", translate(10, 10)), actions(script.bytes()),
                                          showFrame()}));
    stage.player->tick();
    EXPECT_EQ(stage.traces.lines, (std::vector<std::string>{"object", "true", "-16383", "b", "/b", "10", "undefined",
                                                            "true", "true", "_level0.b"}));
    EXPECT_EQ(stage.player->childByName(stage.player->root(), "b")->matrix.tx, 600);
}

// The pointer runs a button's event methods with the button as `this`; a button a script turned
// off (enabled = false) lets the pointer through and runs nothing.
TEST(EventMethodsButtons, PointerRunsAButtonsMethodsUnlessItIsDisabled)
{
    struct Case
    {
        bool enabled;
        const char *expected;
    } cases[] = {
        {true, "onRollOver@_level0.b onPress@_level0.b onRelease@_level0.b onRollOut@_level0.b"},
        {false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.enabled);
        scripttest::Stage stage(versioned(6, {rectShape(1, red, 0, 0, 10, 10),
                                              button2(20, {buttonRecord(1, 1, "uodh")}),
                                              placeNamed(1, 20, "b", translate(10, 10)), showFrame()}));
        swf::Player &p = *stage.player;
        Engine &e = *stage.engine;
        p.tick();
        Object *b = e.rootClip()->get(e, "b").asObject();
        ASSERT_TRUE(b && b->isButton());
        for (const char *m : {"onRollOver", "onPress", "onRelease", "onRollOut"})
            b->set(e, m, Value(static_cast<Object *>(e.makeNative(m, logButtonCall))));
        b->set(e, "enabled", Value(c.enabled));
        p.mouseMove(15 * 20, 15 * 20);
        EXPECT_EQ(p.pointerOverButton(), c.enabled);
        p.mouseDown(15 * 20, 15 * 20);
        p.mouseUp(15 * 20, 15 * 20);
        p.mouseMove(60 * 20, 60 * 20);
        std::string out;
        for (const std::string &l : stage.traces.lines)
            out += (out.empty() ? "" : " ") + l;
        EXPECT_EQ(out, c.expected);
    }
}

// Traces the method's name and getDepth() of its clip.
Value logDepth(NativeCall &call)
{
    const Value depth = call.engine.callMethod(call.thisValue, "getDepth", {});
    call.engine.trace(call.callee->name + ":" + toString(call.engine, depth, 6));
    return {};
}

// Traces what for..in lists of `this`.
Value logNames(NativeCall &call)
{
    std::string names;
    if (Object *self = call.thisObject()) {
        for (const std::string &n : self->enumerate(call.engine))
            names += (names.empty() ? "" : ",") + n;
    }
    call.engine.trace(names);
    return {};
}

// A clip a button's state shows stands one above its record's depth. When the state changes,
// one with an unload handler moves to -32769 less its depth and runs the handler; the change's
// own methods still find it there (for..in lists a button's prototype, then its own properties,
// then its children, the highest depth first), and then it goes.
TEST(EventMethodsButtons, AStateChangeUnloadsWhatTheOldStateShowed)
{
    scripttest::Stage stage(versioned(6, {rectShape(1, red, 0, 0, 10, 10), sprite(5, {place(1, 1), showFrame()}),
                                          button2(20, {buttonRecord(1, 1, "h"), buttonRecord(5, 3, "u"),
                                                       buttonRecord(5, 4, "o")}),
                                          placeNamed(1, 20, "b"), showFrame()}));
    swf::Player &p = *stage.player;
    Engine &e = *stage.engine;
    p.tick();
    DisplayObject *button = p.childByName(p.root(), "b");
    ASSERT_TRUE(button && button->buttonState && button->buttonState->count(4));
    DisplayObject &up = button->buttonState->at(4);
    const std::string upName = up.name;
    EXPECT_EQ(up.scriptDepth(), 3 - 16383);
    ClipObject *upClip = e.clipObjectOf(&up);
    ASSERT_TRUE(upClip);
    upClip->set(e, "onUnload", Value(static_cast<Object *>(e.makeNative("onUnload", logDepth))));
    Object *b = e.rootClip()->get(e, "b").asObject();
    ASSERT_TRUE(b && b->isButton());
    b->set(e, "onRollOver", Value(static_cast<Object *>(e.makeNative("onRollOver", logNames))));
    p.mouseMove(5 * 20, 5 * 20);
    ASSERT_TRUE(button->buttonState->count(5));
    const std::string overName = button->buttonState->at(5).name;
    EXPECT_EQ(stage.traces.lines,
              (std::vector<std::string>{"onUnload:" + std::to_string(-32769 - (3 - 16383)),
                                        "tabIndex,blendMode,cacheAsBitmap,filters,scale9Grid,getDepth,enabled,"
                                        "useHandCursor,onRollOver," + overName + "," + upName}));
    EXPECT_EQ(button->buttonState->begin()->first, 5) << "the unloaded clip is gone";
}

// A button whose state shows a clip of buttons: those take the pointer where they are, the
// outer button where only it is.
TEST(EventMethodsButtons, ButtonsInsideAButtonStateTakeThePointerFirst)
{
    const std::vector<uint8_t> inner = Asm().str("inner").trace().bytes();
    const std::vector<uint8_t> outer = Asm().str("outer").trace().bytes();
    struct Case
    {
        double x, y; // pixels
        const char *expected;
    } cases[] = {{5, 5, "inner"}, {30, 30, "outer"}, {60, 60, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        scripttest::Stage stage(versioned(
            6, {rectShape(1, red, 0, 0, 10, 10), rectShape(2, red, 0, 0, 40, 40),
                button2(20, {buttonRecord(1, 1, "uodh")}, {onRelease(inner)}),
                sprite(11, {placeNamed(1, 20, "in"), showFrame()}),
                button2(30, {buttonRecord(11, 1, "uod"), buttonRecord(2, 1, "h")}, {onRelease(outer)}),
                placeNamed(1, 30, "out"), showFrame()}));
        swf::Player &p = *stage.player;
        p.tick();
        p.mouseMove(c.x * 20, c.y * 20);
        p.mouseDown(c.x * 20, c.y * 20);
        p.mouseUp(c.x * 20, c.y * 20);
        EXPECT_EQ(stage.traces.lines.empty() ? "" : stage.traces.lines.front(), std::string(c.expected));
        EXPECT_LE(stage.traces.lines.size(), 1u);
    }
}

// hitTest's shape test after a mask and its clip swap places: the clip that was the mask misses
// wherever its placed shapes lie, but not where its own drawing does, and not once it takes the
// pointer (then the mask it has now still cuts it).
TEST(EventMethodsPointer, AFormerMaskMissesWithItsPlacedShapes)
{
    struct Case
    {
        const char *name;
        bool drawn;        // the two clips are drawn by script, not sprites of a placed shape
        bool takesPointer; // the former mask has onRollOver
        bool hitInside;    // under both clips
    } cases[] = {
        {"placed shapes", false, false, false},
        {"drawn", true, false, true},
        {"placed shapes, takes the pointer", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripttest::Stage stage(std::make_shared<swf::Movie>(
            movie({rectShape(1, red, 0, 0, 60, 60), sprite(10, {place(1, 1), showFrame()}), placeNamed(1, 10, "a"),
                   placeNamed(2, 10, "b", translate(30, 0)), showFrame()})));
        swf::Player &p = *stage.player;
        Engine &e = *stage.engine;
        p.tick();
        DisplayObject *a = p.childByName(p.root(), "a");
        DisplayObject *b = p.childByName(p.root(), "b");
        if (c.drawn) {
            a = p.createEmpty(*p.level(0), "da", 3);
            b = p.createEmpty(*p.level(0), "db", 4);
            ASSERT_TRUE(a && b);
            for (auto [clip, x0] : {std::pair{a, 0.0}, std::pair{b, 30.0}}) {
                p.beginFill(*clip, red);
                p.moveTo(*clip, x0 * 20, 0);
                p.lineTo(*clip, (x0 + 60) * 20, 0);
                p.lineTo(*clip, (x0 + 60) * 20, 60 * 20);
                p.lineTo(*clip, x0 * 20, 60 * 20);
                p.lineTo(*clip, x0 * 20, 0);
                p.endFill(*clip);
            }
        }
        ASSERT_TRUE(a && b);
        if (c.takesPointer) {
            ClipObject *clip = e.clipObjectOf(b);
            clip->set(e, "onRollOver", Value(static_cast<Object *>(e.makeNative("onRollOver", logCall))));
        }
        p.setMask(*a, b);
        EXPECT_EQ(p.hitTest(*b, 40 * 20, 10 * 20, true), c.takesPointer) << "a mask";
        EXPECT_TRUE(p.hitTest(*a, 40 * 20, 10 * 20, true)) << "inside its mask";
        p.setMask(*b, a);
        EXPECT_EQ(p.hitTest(*b, 40 * 20, 10 * 20, true), c.hitInside);
        EXPECT_FALSE(p.hitTest(*b, 80 * 20, 10 * 20, true)) << "outside its mask";
        EXPECT_TRUE(p.hitTest(*b, 80 * 20, 10 * 20, false)) << "its bounds";
        EXPECT_FALSE(p.hitTest(*a, 10 * 20, 10 * 20, true)) << "the new mask";
    }
}
