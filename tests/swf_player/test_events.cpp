// What the player tells the script host, and in which order: frame scripts, clip events, event
// methods, construction, init actions, keys and the pointer, movies loaded into levels.

#include "moviebuilder.h"

#include "player/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace testmovie;

namespace {

const Rgba red{255, 0, 0, 255};

const char *eventName(ClipEventKind k)
{
    switch (k) {
    case ClipEventKind::Load: return "load";
    case ClipEventKind::EnterFrame: return "enterFrame";
    case ClipEventKind::Unload: return "unload";
    case ClipEventKind::MouseMove: return "mouseMove";
    case ClipEventKind::MouseDown: return "mouseDown";
    case ClipEventKind::MouseUp: return "mouseUp";
    case ClipEventKind::KeyDown: return "keyDown";
    case ClipEventKind::KeyUp: return "keyUp";
    case ClipEventKind::Data: return "data";
    case ClipEventKind::Press: return "press";
    case ClipEventKind::Release: return "release";
    case ClipEventKind::ReleaseOutside: return "releaseOutside";
    case ClipEventKind::RollOver: return "rollOver";
    case ClipEventKind::RollOut: return "rollOut";
    case ClipEventKind::DragOver: return "dragOver";
    case ClipEventKind::DragOut: return "dragOut";
    case ClipEventKind::KeyPress: return "keyPress";
    case ClipEventKind::Initialize: return "initialize";
    case ClipEventKind::Construct: return "construct";
    }
    return "?";
}

// Writes down everything the player hands over, as "kind:what@target".
class EventLog final : public ScriptHost
{
public:
    void run(Player &p, const QueuedActions &q) override
    {
        std::string kind = q.kind == QueuedKind::FrameScript    ? "frame"
                           : q.kind == QueuedKind::ClipAction   ? "clip"
                           : q.kind == QueuedKind::ButtonAction ? "button"
                                                                : "init";
        add(kind + ":" + markerName(*q.actions) + "@" + where(p, q));
    }
    void event(Player &p, const QueuedActions &q) override
    {
        if (q.kind == QueuedKind::Construct) {
            add("construct@" + where(p, q));
            return;
        }
        // Event methods: only those a test asks about, or the log drowns in enterFrames.
        if (methods.find(eventName(q.event)) != std::string::npos)
            add(std::string("method:") + eventName(q.event) + "@" + (q.object ? p.targetPath(*q.object) : "listeners"));
    }
    bool wantsEventMethods() const override { return !methods.empty(); }
    void removed(Player &, const DisplayObject &obj) override
    {
        if (!obj.name.empty())
            add("removed:" + obj.name);
    }

    std::string where(Player &p, const QueuedActions &q)
    {
        if (q.object)
            return p.targetPath(*q.object);
        return q.timeline && q.timeline->owner() ? p.targetPath(*q.timeline->owner()) : "?";
    }
    void add(const std::string &s) { log += (log.empty() ? "" : " ") + s; }
    std::string take()
    {
        std::string out;
        out.swap(log);
        return out;
    }

    std::string log;
    std::string methods; // names of the event methods to log
};

std::unique_ptr<Player> playerFor(std::vector<Tag> tags)
{
    return std::make_unique<Player>(std::make_shared<const Movie>(movie(std::move(tags))));
}

// Sprite 10: two frames, each with a script; placed as "c" with load, enterFrame and unload
// events in frame 1 of the root, removed in frame 3.
std::vector<Tag> clipEventMovie()
{
    return {rectShape(1, red, 0, 0, 10, 10),
            sprite(10, {place(1, 1), actions(marker("s1")), showFrame(), actions(marker("s2")), showFrame()}),
            placeNamed(1, 10, "c", std::nullopt,
                       clipEvents({{ClipEvent::Load, marker("load")},
                                   {ClipEvent::EnterFrame, marker("enter")},
                                   {ClipEvent::Unload, marker("unload")}})),
            actions(marker("r1")),
            showFrame(),
            actions(marker("r2")),
            showFrame(),
            remove(1),
            actions(marker("r3")),
            showFrame()};
}

} // namespace

TEST(Events, ClipEventsComeWithTheFramesThatCauseThem)
{
    auto p = playerFor(clipEventMovie());
    EventLog host;
    p->setScriptHost(&host);
    p->tick();
    EXPECT_EQ(host.take(), "construct@_level0.c frame:s1@_level0.c clip:load@_level0.c frame:r1@_level0");
    p->tick();
    EXPECT_EQ(host.take(), "clip:enter@_level0.c frame:s2@_level0.c frame:r2@_level0");
    // Removed by the timeline: it stays, at the depth the original player parks it at, past
    // its unload and the frame's scripts; it goes as the root moves on.
    p->tick();
    EXPECT_EQ(host.take(), "clip:unload@_level0.c frame:r3@_level0");
    ASSERT_EQ(p->root().displayList().size(), 1u);
    EXPECT_TRUE(p->root().displayList().begin()->second.leaving);
    p->tick();
    EXPECT_EQ(host.take().rfind("removed:c construct@_level0.c", 0), 0u);
    ASSERT_EQ(p->root().displayList().size(), 1u);
    EXPECT_FALSE(p->root().displayList().begin()->second.leaving);
}

TEST(Events, LeavingClipWaitsAtANegativeDepthForItsUnload)
{
    auto p = playerFor(clipEventMovie());
    class Peek final : public ScriptHost
    {
    public:
        void run(Player &p, const QueuedActions &q) override
        {
            if (q.kind == QueuedKind::ClipAction && q.event == ClipEventKind::Unload && q.object) {
                depthAtUnload = q.object->scriptDepth();
                foundByName = p.childByName(p.root(), "c") == q.object;
            }
        }
        int32_t depthAtUnload = 0;
        bool foundByName = false;
    } host;
    p->setScriptHost(&host);
    p->tick();
    p->tick();
    p->tick();
    EXPECT_EQ(host.depthAtUnload, -32769 - (1 - 16384));
    EXPECT_TRUE(host.foundByName);
}

TEST(Events, EventMethodsAndListenersHearThePointerAndKeys)
{
    auto p = playerFor(clipEventMovie());
    EventLog host;
    host.methods = "mouseDown keyDown keyUp keyPress";
    p->setScriptHost(&host);
    p->tick();
    host.take();
    p->mouseDown(5 * 20, 5 * 20);
    EXPECT_EQ(host.take(), "method:mouseDown@_level0.c method:mouseDown@_level0 method:mouseDown@listeners");
    // Keys reach clips' methods only as Key's listeners, or at the clip with the focus.
    p->keyDown(65, 'a');
    EXPECT_EQ(host.take(), "method:keyDown@listeners");
    EXPECT_TRUE(p->keyIsDown(65));
    EXPECT_EQ(p->lastKeyCode(), 65);
    p->keyUp(65, 'a');
    EXPECT_FALSE(p->keyIsDown(65));
    EXPECT_EQ(host.take(), "method:keyUp@listeners");
    ASSERT_TRUE(p->setFocus(p->childByName(p->root(), "c")));
    host.take();
    p->keyDown(65, 'a');
    EXPECT_EQ(host.take(), "method:keyDown@_level0.c method:keyDown@listeners");
}

TEST(Events, KeyPressReachesClipEventsAndButtonConditions)
{
    ClipActions keys = clipEvents({{ClipEvent::KeyPress, marker("kpA")}, {ClipEvent::KeyPress, marker("kpLeft")}});
    keys.records[0].keyCode = 'a';
    keys.records[1].keyCode = 1; // left arrow
    ButtonCondAction onA;
    onA.condKeyPress = 'a';
    onA.actions = marker("buttonA");
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), sprite(10, {place(1, 1), showFrame()}),
                        button2(20, {buttonRecord(1, 1, "uodh")}, {onA}),
                        placeNamed(1, 10, "c", std::nullopt, keys), place(2, 20), showFrame()});
    EventLog host;
    p->setScriptHost(&host);
    p->tick();
    host.take();
    p->keyDown(65, 'a');
    EXPECT_EQ(host.take(), "clip:kpA@_level0.c button:buttonA@_level0.instance1");
    p->keyDown(37, 0);
    EXPECT_EQ(host.take(), "clip:kpLeft@_level0.c");
    p->keyDown(66, 'b');
    EXPECT_EQ(host.take(), "");
}

// A clip placed in a frame is constructed (its construct and initialize events, its class)
// before the frame scripts of the pass run, even one whose tag comes before the placement;
// its own first frame and its load follow in the order of the tags.
TEST(Events, ConstructionComesBeforeTheFrameScriptsOfItsPass)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), sprite(10, {place(1, 1), actions(marker("s1")), showFrame()}),
                        actions(marker("r1")),
                        placeNamed(1, 10, "c", std::nullopt,
                                   clipEvents({{ClipEvent::Load, marker("load")},
                                               {ClipEvent::Construct, marker("construct")},
                                               {ClipEvent::Initialize, marker("init")}})),
                        actions(marker("r2")), showFrame()});
    EventLog host;
    p->setScriptHost(&host);
    p->tick();
    EXPECT_EQ(host.take(), "clip:construct@_level0.c clip:init@_level0.c construct@_level0.c frame:r1@_level0 "
                           "frame:s1@_level0.c clip:load@_level0.c frame:r2@_level0");
}

TEST(Events, InitActionsRunOnceBeforeTheirFramePlacesAnything)
{
    auto p = playerFor({sprite(10, {showFrame()}), initActions(10, marker("init")), placeNamed(1, 10, "c"),
                        actions(marker("r1")), showFrame(), showFrame()});
    EventLog host;
    p->setScriptHost(&host);
    p->tick();
    EXPECT_EQ(host.take(), "init:init@_level0 construct@_level0.c frame:r1@_level0");
    p->tick();
    p->tick(); // loops back to frame 1: the init actions do not run again
    EXPECT_EQ(host.take().find("init"), std::string::npos);
}

TEST(Events, ScriptMadeClipsAreConstructedAtOnceAndLoadLater)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10),
                        sprite(10, {place(1, 1), actions(marker("s1")), showFrame()}), exportAssets(10, "thing"),
                        showFrame()});
    EventLog host;
    host.methods = "load";
    p->setScriptHost(&host);
    p->tick();
    host.take();
    std::string seenInInit;
    DisplayObject *made = p->attach(*p->level(0), "thing", "t", 1, [&](DisplayObject &o) {
        seenInInit = host.log;
        o.name = "t2";
    });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(seenInInit, "") << "the init hook runs before construction";
    EXPECT_EQ(host.take(), "construct@_level0.t2");
    p->runQueuedActions();
    EXPECT_EQ(host.take(), "frame:s1@_level0.t2 method:load@_level0.t2");
    // Removed by a script: unload, and it goes.
    EXPECT_TRUE(p->remove(*made));
    p->runQueuedActions();
    EXPECT_EQ(p->childByName(p->root(), "t2"), nullptr);
}

TEST(Events, ClipsWithPressEventsTakeThePointerAsButtonsDo)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), sprite(10, {place(1, 1), showFrame()}),
                        placeNamed(1, 10, "b", translate(10, 10),
                                   clipEvents({{ClipEvent::Press, marker("press")},
                                               {ClipEvent::Release, marker("release")},
                                               {ClipEvent::RollOver, marker("over")},
                                               {ClipEvent::RollOut, marker("out")}})),
                        showFrame()});
    EventLog host;
    p->setScriptHost(&host);
    p->tick();
    EXPECT_EQ(host.take(), "construct@_level0.b");
    p->mouseMove(15 * 20, 15 * 20);
    p->mouseDown(15 * 20, 15 * 20);
    p->mouseUp(15 * 20, 15 * 20);
    p->mouseMove(50 * 20, 50 * 20);
    EXPECT_EQ(host.take(), "clip:over@_level0.b clip:press@_level0.b clip:release@_level0.b clip:out@_level0.b");
    EXPECT_FALSE(p->pointerOverButton());
}

namespace {
class OneMovieLoader final : public MovieLoader
{
public:
    std::shared_ptr<const Movie> load(const std::string &url, const std::string &) override
    {
        asked.push_back(url);
        if (url != "lesson.swf")
            return nullptr;
        Movie m = movie({rectShape(1, red, 0, 0, 30, 30), place(1, 1), actions(marker("lesson")), showFrame()});
        return std::make_shared<const Movie>(std::move(m));
    }
    std::vector<std::string> asked;
};
} // namespace

TEST(Loading, MoviesGoIntoLevelsAndClipsAtTheNextTick)
{
    // The main movie's character 1 is a sprite: the loaded movie's 1 (a shape) must not mix.
    auto p = playerFor({sprite(1, {showFrame()}), placeNamed(1, 1, "holder"), showFrame()});
    OneMovieLoader loader;
    EventLog host;
    p->setScriptHost(&host);
    p->setMovieLoader(&loader);
    p->tick();
    host.take();
    EXPECT_FALSE(p->loadMovieNum("missing.swf", 1));
    ASSERT_TRUE(p->loadMovieNum("lesson.swf", 1));
    EXPECT_EQ(p->level(1), nullptr) << "not before the next tick";
    p->tick();
    ASSERT_NE(p->level(1), nullptr);
    const DisplayList &l1 = p->level(1)->timeline->displayList();
    ASSERT_EQ(l1.size(), 1u);
    EXPECT_EQ(l1.at(1).character->kind, CharacterKind::Shape);
    EXPECT_NE(l1.at(1).character, p->character(1));
    EXPECT_EQ(host.take(), "frame:lesson@_level1");

    DisplayObject &holder = *p->childByName(p->root(), "holder");
    ASSERT_TRUE(p->loadMovie(holder, "lesson.swf"));
    p->tick();
    EXPECT_EQ(p->childByName(p->root(), "holder"), &holder) << "the clip keeps its place and name";
    ASSERT_EQ(holder.timeline->displayList().size(), 1u);
    EXPECT_EQ(holder.timeline->displayList().at(1).character->kind, CharacterKind::Shape);
    EXPECT_EQ(p->targetPath(*p->level(1)), "_level1");
    EXPECT_NE(p->resolveTarget(holder, "_level1"), nullptr);

    const uint64_t unloadsBefore = p->unloads();
    p->unloadMovie(holder);
    p->unloadLevel(1);
    p->tick();
    EXPECT_TRUE(holder.timeline->displayList().empty());
    EXPECT_EQ(p->level(1), nullptr);
    EXPECT_GT(p->unloads(), unloadsBefore);
}

// Loads waiting for the next tick: one a level or clip (a later one takes the earlier one's
// place; one that finds no movie leaves it), and no more levels than the limit with those
// waiting counted, nor more loads waiting than theirs.
TEST(Loading, OneLoadWaitsForEachTargetWithinTheLimits)
{
    auto p = playerFor({sprite(1, {showFrame()}), placeNamed(1, 1, "holder"), showFrame()});
    OneMovieLoader loader;
    EventLog host;
    p->setScriptHost(&host);
    p->setMovieLoader(&loader);
    p->tick();
    host.take();
    DisplayObject &holder = *p->childByName(p->root(), "holder");
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(p->loadMovie(holder, "lesson.swf"));
    EXPECT_FALSE(p->loadMovie(holder, "missing.swf"));
    p->tick();
    EXPECT_EQ(host.take(), "frame:lesson@_level0.holder") << "loaded once";
    ASSERT_EQ(holder.timeline->displayList().size(), 1u);

    int accepted = 0;
    for (int level = 1; level < 200; ++level)
        accepted += p->loadMovieNum("lesson.swf", level);
    EXPECT_EQ(accepted, PlayerLimits::MaxLevels - 1);
    EXPECT_TRUE(p->loadMovieNum("lesson.swf", 5)) << "a level already waiting takes another load";
    p->tick();
    EXPECT_EQ(int(p->levels().size()), PlayerLimits::MaxLevels);
    for (int level = 1; level < PlayerLimits::MaxLevels; ++level)
        p->unloadLevel(level);
    // A load into a level, then its unload before the tick: the level stays empty.
    ASSERT_TRUE(p->loadMovieNum("lesson.swf", 7));
    p->unloadLevel(7);
    p->tick();
    EXPECT_EQ(p->levels().size(), 1u);

    std::vector<DisplayObject *> clips;
    for (int i = 0; i < int(PlayerLimits::MaxPendingLoads) + 10; ++i)
        clips.push_back(p->createEmpty(*p->level(0), "c" + std::to_string(i), i));
    accepted = 0;
    for (DisplayObject *c : clips)
        accepted += c && p->loadMovie(*c, "lesson.swf");
    EXPECT_EQ(accepted, int(PlayerLimits::MaxPendingLoads));
    p->tick();
    EXPECT_EQ(clips.front()->timeline->displayList().size(), 1u);
    EXPECT_TRUE(clips.back()->timeline->displayList().empty()) << "refused";
}

namespace {
// A library movie exporting a sprite whose own character 2 is a shape.
class LibraryLoader final : public MovieLoader
{
public:
    std::shared_ptr<const Movie> load(const std::string &url, const std::string &) override
    {
        asked.push_back(url);
        if (url != "lib.swf")
            return nullptr;
        Movie m = movie({rectShape(2, red, 0, 0, 30, 30),
                         sprite(1, {place(1, 2), actions(marker("lib")), showFrame()}),
                         exportAssets(1, "Part"), showFrame()});
        return std::make_shared<const Movie>(std::move(m));
    }
    std::vector<std::string> asked;
};
} // namespace

TEST(Loading, ImportedCharactersComeFromTheirOwnMovie)
{
    // The importer's own character 2 is a sprite: the imported sprite must still place the
    // library's shape 2. The name is matched without regard to case.
    auto p = playerFor({importAssets("lib.swf", 5, "part"), sprite(2, {showFrame()}), placeNamed(1, 5, "imp"),
                        showFrame()});
    LibraryLoader loader;
    EventLog host;
    p->setScriptHost(&host);
    p->setMovieLoader(&loader); // imports read before a loader was set are taken now
    p->tick();
    EXPECT_EQ(loader.asked, std::vector<std::string>{"lib.swf"});
    DisplayObject *imp = p->childByName(p->root(), "imp");
    ASSERT_NE(imp, nullptr);
    ASSERT_TRUE(imp->timeline);
    ASSERT_EQ(imp->timeline->displayList().size(), 1u);
    EXPECT_EQ(imp->timeline->displayList().at(1).character->kind, CharacterKind::Shape);
    EXPECT_EQ(host.take(), "construct@_level0.imp frame:lib@_level0.imp");
}

TEST(Loading, ImportsThatCannotBeHadLeaveTheirIdsEmpty)
{
    for (const char *url : {"missing.swf", "lib.swf"}) {
        auto p = playerFor({importAssets(url, 5, "nosuchname"), placeNamed(1, 5, "imp"), showFrame()});
        LibraryLoader loader;
        p->setMovieLoader(&loader);
        p->tick();
        EXPECT_EQ(p->character(5), nullptr) << url;
        EXPECT_EQ(p->childByName(p->root(), "imp"), nullptr) << url;
        EXPECT_FALSE(p->problems().empty()) << url;
    }
}
