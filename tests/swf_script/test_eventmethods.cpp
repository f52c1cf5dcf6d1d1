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
    // A clip's own key method runs first and already sees the key.
    give(clip("c"), "onKeyDown", logKeyCode);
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
// (found by name, its scripts still running) until its unload has run.
TEST_F(EventMethodsRemoval, OnlyAClipWithAnUnloadHandlerOutstaysItsRemoval)
{
    give(clip("c"), "onUnload");
    p().tick();
    EXPECT_EQ(take(), "movieclip undefined onUnload@_level0.c");
    EXPECT_EQ(p().childByName(p().root(), "c"), nullptr);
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
