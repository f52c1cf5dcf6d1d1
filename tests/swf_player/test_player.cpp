#include "moviebuilder.h"

#include "format/writer.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testmovie;

namespace {

const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};

std::unique_ptr<Player> playerFor(std::vector<Tag> tags)
{
    return std::make_unique<Player>(std::make_shared<const Movie>(movie(std::move(tags))));
}

// "depth:characterId" for every object of a display list, in depth order.
std::string layout(const DisplayList &list)
{
    std::string s;
    for (const auto &[depth, obj] : list)
        s += (s.empty() ? "" : " ") + std::to_string(depth) + ":" + std::to_string(obj.character ? obj.character->id : 0);
    return s;
}

const DisplayObject &at(const Player &p, uint16_t depth)
{
    return p.root().displayList().at(depth);
}

} // namespace

TEST(Player, BuildsTheDisplayListFrameByFrameAndLoops)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), rectShape(2, green, 0, 0, 10, 10),
                        place(1, 1), showFrame(),                       // frame 1
                        place(2, 2, translate(5, 5)), showFrame(),      // frame 2
                        remove(1), move(2, translate(7, 0)), showFrame()}); // frame 3
    EXPECT_EQ(p->currentFrame(), 0);
    const std::vector<std::string> expected = {"1:1", "1:1 2:2", "2:2", "1:1", "1:1 2:2"};
    for (size_t i = 0; i < expected.size(); ++i) {
        p->tick();
        EXPECT_EQ(layout(p->root().displayList()), expected[i]) << "tick " << i + 1;
        EXPECT_EQ(p->currentFrame(), int(i % 3) + 1);
    }
    // The move in frame 3 shows in the matrix.
    auto q = playerFor({rectShape(2, green, 0, 0, 10, 10), place(2, 2, translate(5, 5)), showFrame(),
                        move(2, translate(7, 0)), showFrame()});
    q->tick();
    q->tick();
    EXPECT_DOUBLE_EQ(at(*q, 2).matrix.tx, 140.0);
    EXPECT_DOUBLE_EQ(at(*q, 2).matrix.ty, 0.0);
}

TEST(Player, WithoutLoopHaltsOnTheLastFrame)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), place(1, 1), showFrame(), showFrame(), showFrame()});
    p->setLoop(false);
    p->tick();
    p->tick();
    EXPECT_TRUE(p->playing());
    p->tick();
    EXPECT_EQ(p->currentFrame(), 3);
    EXPECT_FALSE(p->playing());
    p->tick();
    EXPECT_EQ(p->currentFrame(), 3);

    auto single = playerFor({rectShape(1, red, 0, 0, 10, 10), place(1, 1), showFrame()});
    single->setLoop(false);
    single->tick();
    EXPECT_FALSE(single->playing());
    EXPECT_EQ(layout(single->root().displayList()), "1:1");
}

TEST(Player, StoppedRootStaysButPlayResumesFromThere)
{
    auto p = playerFor({showFrame(), showFrame(), showFrame()});
    p->tick();
    p->tick();
    p->stop();
    p->tick();
    p->tick();
    EXPECT_EQ(p->currentFrame(), 2);
    p->play();
    p->tick();
    EXPECT_EQ(p->currentFrame(), 3);
}

TEST(Player, SpritesRunTheirOwnFrameCounters)
{
    // A 4-frame sprite on a 2-frame root: the root loops, the sprite keeps counting because the
    // PlaceObject that made it is the same in both passes.
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10),
                        sprite(5, {place(1, 1), showFrame(), showFrame(), showFrame(), showFrame()}),
                        place(1, 5), showFrame(), showFrame()});
    std::vector<int> spriteFrames;
    uint64_t serial = 0;
    for (int i = 0; i < 6; ++i) {
        p->tick();
        const DisplayObject &s = at(*p, 1);
        ASSERT_TRUE(s.timeline);
        spriteFrames.push_back(s.timeline->frame() + 1);
        if (i == 0)
            serial = s.serial;
        EXPECT_EQ(s.serial, serial) << "the sprite instance was rebuilt at tick " << i + 1;
    }
    EXPECT_EQ(spriteFrames, (std::vector<int>{1, 2, 3, 4, 1, 2}));
}

TEST(Player, GoingBackRebuildsWhatChangedAndKeepsWhatPersists)
{
    // Frame 1 places a sprite (depth 1) and a red shape (depth 2); frame 2 removes depth 2 and
    // places a blue shape at 3; frame 3 puts a green shape at depth 2 again.
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), rectShape(2, green, 0, 0, 10, 10),
                        rectShape(3, blue, 0, 0, 10, 10), sprite(5, {showFrame(), showFrame()}),
                        place(1, 5), place(2, 1, translate(1, 1)), showFrame(),
                        remove(2), place(3, 3), move(1, translate(9, 9)), showFrame(),
                        place(2, 2), showFrame()});
    p->tick();
    const uint64_t spriteSerial = at(*p, 1).serial;
    p->tick();
    p->tick();
    EXPECT_EQ(layout(p->root().displayList()), "1:5 2:2 3:3");
    const uint64_t greenSerial = at(*p, 2).serial;
    ASSERT_TRUE(p->gotoFrame(1, false));
    EXPECT_EQ(layout(p->root().displayList()), "1:5 2:1");
    EXPECT_EQ(at(*p, 1).serial, spriteSerial) << "the sprite placed in frame 1 should persist";
    EXPECT_DOUBLE_EQ(at(*p, 1).matrix.tx, 0.0) << "its frame-1 placement should be restored";
    EXPECT_NE(at(*p, 2).serial, greenSerial);
    EXPECT_DOUBLE_EQ(at(*p, 2).matrix.tx, 20.0);
    EXPECT_FALSE(p->playing());
    // Forward again by a jump: frames between build the list.
    ASSERT_TRUE(p->gotoFrame(3, true));
    EXPECT_EQ(layout(p->root().displayList()), "1:5 2:2 3:3");
    EXPECT_TRUE(p->playing());
    EXPECT_FALSE(p->gotoFrame(4, true));
    EXPECT_FALSE(p->gotoFrame(0, true));
}

TEST(Player, MoveWithoutRatioKeepsTheRatio)
{
    PlaceObject2 first;
    first.depth = 1;
    first.characterId = 1;
    first.ratio = 30000;
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), tag(TagCode::PlaceObject2, first), showFrame(),
                        move(1, translate(3, 3)), showFrame(), move(1, std::nullopt, 65535), showFrame()});
    p->tick();
    EXPECT_EQ(at(*p, 1).ratio, 30000);
    p->tick();
    EXPECT_EQ(at(*p, 1).ratio, 30000);
    p->tick();
    EXPECT_EQ(at(*p, 1).ratio, 65535);
}

struct ReplaceCase
{
    const char *name;
    uint16_t first, second;
    uint16_t shown;
};

class PlayerReplace : public testing::TestWithParam<ReplaceCase>
{
};

TEST_P(PlayerReplace, SwapsOnlyDrawnCharacters)
{
    const ReplaceCase &c = GetParam();
    DefineButton2 button;
    button.buttonId = 7;
    ButtonRecord rec;
    rec.buttonStateUp = true;
    rec.characterId = 2;
    rec.placeDepth = 1;
    button.characters.push_back(rec);
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), rectShape(2, blue, 0, 0, 10, 10),
                        sprite(6, {place(1, 2), showFrame()}), tag(TagCode::DefineButton2, button),
                        place(1, c.first), showFrame(), replace(1, c.second), showFrame()});
    p->tick();
    p->tick();
    EXPECT_EQ(at(*p, 1).character->id, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerReplace,
                         testing::Values(ReplaceCase{"shape_to_shape", 1, 2, 2}, ReplaceCase{"shape_to_sprite", 1, 6, 1},
                                         ReplaceCase{"sprite_to_shape", 6, 1, 6}, ReplaceCase{"shape_to_button", 1, 7, 1},
                                         ReplaceCase{"button_to_sprite", 7, 6, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Player, NewPlacementOnATakenDepthLeavesWhatIsThere)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), rectShape(2, blue, 0, 0, 10, 10), place(1, 1), showFrame(),
                        place(1, 2), showFrame()});
    p->tick();
    p->tick();
    EXPECT_EQ(layout(p->root().displayList()), "1:1");
}

TEST(Player, InVersion5ANewPlacementOnATakenDepthJoinsItBeneath)
{
    Movie m = movie({rectShape(1, red, 0, 0, 10, 10), rectShape(2, blue, 0, 0, 10, 10), rectShape(3, green, 0, 0, 10, 10),
                     place(1, 1), place(1, 2), showFrame(), place(1, 3), showFrame()});
    m.header.version = 5;
    Player p(std::make_shared<const Movie>(std::move(m)));
    p.tick();
    // Drawn in list order: the later placement lies beneath.
    EXPECT_EQ(layout(p.root().displayList()), "1:2 1:1");
    p.tick();
    EXPECT_EQ(layout(p.root().displayList()), "1:3 1:2 1:1");
}

TEST(Player, ButtonsShowTheirUpState)
{
    DefineButton2 button;
    button.buttonId = 7;
    for (auto [up, over, id] : std::vector<std::tuple<bool, bool, uint16_t>>{{true, false, 1}, {false, true, 2}}) {
        ButtonRecord rec;
        rec.buttonStateUp = up;
        rec.buttonStateOver = over;
        rec.characterId = id;
        rec.placeDepth = id;
        button.characters.push_back(rec);
    }
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), rectShape(2, blue, 0, 0, 10, 10),
                        tag(TagCode::DefineButton2, button), place(1, 7), showFrame()});
    p->tick();
    ASSERT_TRUE(at(*p, 1).buttonState);
    // A state's characters stand one above their records' depths.
    EXPECT_EQ(layout(*at(*p, 1).buttonState), "2:1");
}

TEST(Player, FrameScriptsCarryOutTimelineControls)
{
    // Frame 2 stops the root; the sprite's own stop halts only the sprite.
    auto p = playerFor({sprite(5, {showFrame(), stopAction(), showFrame(), showFrame()}), place(1, 5), showFrame(),
                        stopAction(), showFrame(), showFrame()});
    for (int i = 0; i < 5; ++i)
        p->tick();
    EXPECT_EQ(p->currentFrame(), 2);
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(at(*p, 1).timeline->frame() + 1, 2);

    // GotoFrame (0-based operand) and GotoLabel jump and stop there.
    auto q = playerFor({showFrame(), label("Fim"), showFrame(), actions({0x8C, 4, 0, 'f', 'i', 'm', 0, 0x00}), showFrame(),
                        showFrame()});
    q->tick();
    q->tick();
    q->tick();
    EXPECT_EQ(q->currentFrame(), 2) << "label lookup ignores case";
    EXPECT_FALSE(q->playing());
    auto r = playerFor({showFrame(), actions({0x81, 2, 0, 3, 0, 0x06, 0x00}), showFrame(), showFrame(), showFrame()});
    r->tick();
    r->tick();
    EXPECT_EQ(r->currentFrame(), 4);
    EXPECT_TRUE(r->playing()) << "a play after the goto runs on";
}

namespace {
class RecordingHost final : public ScriptHost
{
public:
    void run(Player &, const QueuedActions &q) override { seen.push_back(q.actions); }
    std::vector<const Bytes *> seen;
};
} // namespace

TEST(Player, ScriptsBeyondTimelineControlGoToTheScriptHostWhole)
{
    // Push "x"; Stop: not a plain timeline script, so the stop must not run on its own.
    auto p = playerFor({showFrame(), actions({0x96, 3, 0, 0, 'x', 0, 0x07, 0x00}), showFrame(), showFrame()});
    RecordingHost host;
    p->setScriptHost(&host);
    p->tick();
    p->tick();
    p->tick();
    EXPECT_EQ(p->currentFrame(), 3);
    EXPECT_TRUE(p->playing());
    EXPECT_EQ(host.seen.size(), 1u);
}

TEST(Player, HostileMoviesAreBounded)
{
    // A sprite that places itself, and two frames that jump to each other forever.
    auto p = playerFor({sprite(5, {place(1, 5), showFrame()}), place(1, 5), showFrame(),
                        actions({0x81, 2, 0, 0, 0, 0x06, 0x00}), showFrame()});
    p->tick();
    int depth = 0;
    const DisplayObject *o = &at(*p, 1);
    while (o->timeline && !o->timeline->displayList().empty()) {
        o = &o->timeline->displayList().begin()->second;
        ++depth;
    }
    EXPECT_LE(depth, PlayerLimits::MaxNesting);
    EXPECT_FALSE(p->problems().empty());

    auto q = playerFor({actions({0x81, 2, 0, 1, 0, 0x06, 0x00}), showFrame(), actions({0x81, 2, 0, 0, 0, 0x06, 0x00}),
                        showFrame()});
    q->tick(); // must return
    q->tick();
    EXPECT_FALSE(q->problems().empty());
}

TEST(Player, PlacementCarriesColourTransformClipDepthAndName)
{
    PlaceObject2 po;
    po.depth = 1;
    po.characterId = 1;
    po.clipDepth = 5;
    po.name = "mask";
    CxForm cx;
    cx.alphaMult = 128;
    cx.redAdd = 10;
    po.colorTransform = cx;
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), background(Rgba{1, 2, 3, 255}), tag(TagCode::PlaceObject2, po),
                        showFrame()});
    p->tick();
    const DisplayObject &o = at(*p, 1);
    EXPECT_EQ(o.clipDepth, 5);
    EXPECT_EQ(o.name, "mask");
    EXPECT_DOUBLE_EQ(o.cxform.am, 0.5);
    EXPECT_DOUBLE_EQ(o.cxform.ra, 10.0);
    EXPECT_EQ(p->backgroundColor(), (Rgba{1, 2, 3, 255}));
}

TEST(Player, ChangeCountMovesOnlyWhenSomethingShowsDifferently)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), place(1, 1), showFrame()});
    p->tick();
    const uint64_t after = p->changeCount();
    p->tick();
    p->tick();
    EXPECT_EQ(p->changeCount(), after) << "a one-frame movie has nothing new to paint";
    auto q = playerFor({rectShape(1, red, 0, 0, 10, 10), place(1, 1), showFrame(), move(1, translate(1, 1)), showFrame()});
    q->tick();
    const uint64_t first = q->changeCount();
    q->tick();
    EXPECT_GT(q->changeCount(), first);
}

TEST(Player, EventSoundsReachTheSoundOutput)
{
    DefineSound snd;
    snd.soundId = 9;
    StartSound start;
    start.soundId = 9;
    auto p = playerFor({tag(TagCode::DefineSound, snd), tag(TagCode::StartSound, start), showFrame(), showFrame()});
    SilentSoundOutput out;
    p->setSoundOutput(&out);
    p->tick();
    p->tick();
    p->tick();
    EXPECT_EQ(out.events(), 2) << "frame 1 plays its sound each time it runs";
}

// ---------------------------------------------------------------------------------------------
// Playing a movie as it is read

namespace {

Bytes fileFor(std::vector<Tag> tags)
{
    auto bytes = writeMovie(movie(std::move(tags)));
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    return bytes.ok() ? *bytes : Bytes{};
}

std::unique_ptr<Player> readingPlayerFor(const Bytes &file)
{
    auto held = std::make_shared<const Bytes>(file);
    auto reader = std::make_unique<MovieReader>(SharedFile{held, *held});
    EXPECT_TRUE(reader->headerOk());
    return std::make_unique<Player>(std::move(reader));
}

// The file of `tags` with its End tag replaced by a tag that declares more bytes than follow.
Bytes damagedAtTheEnd(std::vector<Tag> tags)
{
    Bytes file = fileFor(std::move(tags));
    file.resize(file.size() - 2);                             // the End tag
    file.insert(file.end(), {uint8_t(0xBF), 0x06, 0x00, 0x10, 0x00, 0x00, 1, 2, 3}); // PlaceObject2, 4096 bytes
    return file;
}

std::vector<Tag> threeFrames()
{
    return {rectShape(1, red, 0, 0, 10, 10), rectShape(2, green, 0, 0, 10, 10), place(1, 1), showFrame(),
            place(2, 2, translate(5, 5)), showFrame(), remove(1), showFrame()};
}

} // namespace

TEST(PlayerReadingAsItPlays, ReadsOnlyTheFirstFrameAtOnceAndPlaysAsAWholeRead)
{
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        const Bytes file = fileFor(threeFrames());
        auto reading = readingPlayerFor(file);
        auto whole = playerFor(threeFrames());
        EXPECT_EQ(reading->tagsRead(), 4u); // two shapes, a placement and the first ShowFrame
        EXPECT_FALSE(reading->loaded());
        reading->setLoop(loop);
        whole->setLoop(loop);
        for (int i = 1; i <= 5; ++i) {
            reading->tick();
            whole->tick();
            EXPECT_EQ(layout(reading->root().displayList()), layout(whole->root().displayList())) << "tick " << i;
            EXPECT_EQ(reading->currentFrame(), whole->currentFrame()) << "tick " << i;
            EXPECT_EQ(reading->playing(), whole->playing()) << "tick " << i;
        }
        EXPECT_TRUE(reading->loaded());
        EXPECT_FALSE(reading->loadError().has_value());
    }
}

TEST(PlayerReadingAsItPlays, ALaterDamagePlaysTheFramesBeforeIt)
{
    // Once: the good frames play and the movie halts on the last of them.
    auto once = readingPlayerFor(damagedAtTheEnd(threeFrames()));
    once->setLoop(false);
    EXPECT_FALSE(once->loadError().has_value()); // not reached yet
    const std::vector<std::string> expected = {"1:1", "1:1 2:2", "2:2", "2:2"};
    for (size_t i = 0; i < expected.size(); ++i) {
        once->tick();
        EXPECT_EQ(layout(once->root().displayList()), expected[i]) << "tick " << i + 1;
    }
    EXPECT_EQ(once->currentFrame(), 3);
    EXPECT_FALSE(once->playing());
    ASSERT_TRUE(once->loadError().has_value());
    EXPECT_NE(once->loadError()->message.find("declares 4096 bytes"), std::string::npos) << once->loadError()->message;

    // Looping: back to the first frame after the last good one.
    auto looping = readingPlayerFor(damagedAtTheEnd(threeFrames()));
    for (int i = 0; i < 4; ++i)
        looping->tick();
    EXPECT_EQ(looping->currentFrame(), 1);
    EXPECT_EQ(layout(looping->root().displayList()), "1:1");
    EXPECT_EQ(looping->frameCount(), 3);
}

TEST(PlayerReadingAsItPlays, JumpsAheadReadUpToTheirFrameOnly)
{
    std::vector<Tag> tags{rectShape(1, red, 0, 0, 10, 10), place(1, 1), showFrame(), showFrame(), label("far"),
                          remove(1), showFrame(), showFrame(), showFrame()};
    auto byLabel = readingPlayerFor(fileFor(tags));
    byLabel->tick();
    ASSERT_TRUE(byLabel->gotoLabel("FAR", false));
    EXPECT_EQ(byLabel->currentFrame(), 3);
    EXPECT_EQ(layout(byLabel->root().displayList()), "");
    EXPECT_FALSE(byLabel->loaded());
    EXPECT_FALSE(byLabel->gotoLabel("nowhere", false));
    EXPECT_TRUE(byLabel->loaded());

    auto byNumber = readingPlayerFor(fileFor(tags));
    byNumber->tick();
    ASSERT_TRUE(byNumber->gotoFrame(4, false));
    EXPECT_EQ(byNumber->currentFrame(), 4);
    EXPECT_FALSE(byNumber->loaded());
    EXPECT_FALSE(byNumber->gotoFrame(6, false));
    EXPECT_EQ(byNumber->frameCount(), 5);
}

TEST(PlayerReadingAsItPlays, ReadingInSlicesReachesTheEnd)
{
    auto p = readingPlayerFor(fileFor(threeFrames()));
    int slices = 0;
    while (p->loadFor(std::chrono::nanoseconds(0)))
        ++slices;
    EXPECT_GE(slices, 3); // at least one tag each
    EXPECT_TRUE(p->loaded());
    EXPECT_EQ(p->tagsRead(), threeFrames().size() + 1); // and End
    EXPECT_EQ(p->frameCount(), 3);
}
