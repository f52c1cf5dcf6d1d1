// Buttons under the pointer: states, the actions of their changes, and where they take it.

#include "moviebuilder.h"

#include "player/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace testmovie;

namespace {

const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};
const Rgba grey{128, 128, 128, 255};

std::unique_ptr<Player> playerFor(std::vector<Tag> tags)
{
    return std::make_unique<Player>(std::make_shared<const Movie>(movie(std::move(tags))));
}

constexpr double px = 20; // twips per pixel

class MarkerHost final : public ScriptHost
{
public:
    void run(Player &, const QueuedActions &q) override
    {
        const Bytes &b = *q.actions;
        fired += (fired.empty() ? "" : " ") + std::string(b.begin() + 4, b.begin() + 4 + (b[1] - 2));
    }
    std::string fired;
};

// One action per change of state, each pushing its own name.
std::vector<ButtonCondAction> everyChange()
{
    std::vector<ButtonCondAction> out;
    auto add = [&](const char *name, bool ButtonCondAction::*flag) {
        ButtonCondAction a;
        a.*flag = true;
        a.actions = marker(name);
        out.push_back(a);
    };
    add("IdleToOverUp", &ButtonCondAction::condIdleToOverUp);
    add("OverUpToIdle", &ButtonCondAction::condOverUpToIdle);
    add("OverUpToOverDown", &ButtonCondAction::condOverUpToOverDown);
    add("OverDownToOverUp", &ButtonCondAction::condOverDownToOverUp);
    add("OverDownToOutDown", &ButtonCondAction::condOverDownToOutDown);
    add("OutDownToOverDown", &ButtonCondAction::condOutDownToOverDown);
    add("OutDownToIdle", &ButtonCondAction::condOutDownToIdle);
    add("IdleToOverDown", &ButtonCondAction::condIdleToOverDown);
    add("OverDownToIdle", &ButtonCondAction::condOverDownToIdle);
    return out;
}

// "depth:characterId" of what a button shows (a record at depth 1 shows at depth 2).
std::string shown(const DisplayObject &button)
{
    std::string s;
    for (const auto &[depth, obj] : *button.buttonState)
        s += (s.empty() ? "" : " ") + std::to_string(depth) + ":" + std::to_string(obj.character->id);
    return s;
}

// A button at (10, 10) pixels: up shows shape 1, over shape 2, down shape 3; its hit area is
// shape 4 (20 x 20 pixels), drawn in no state.
std::vector<Tag> stateButtonMovie(bool trackAsMenu)
{
    return {rectShape(1, red, 0, 0, 20, 20),
            rectShape(2, green, 0, 0, 20, 20),
            rectShape(3, blue, 0, 0, 20, 20),
            rectShape(4, grey, 0, 0, 20, 20),
            button2(10, {buttonRecord(1, 1, "u"), buttonRecord(2, 1, "o"), buttonRecord(3, 1, "d"), buttonRecord(4, 2, "h")},
                    everyChange(), trackAsMenu),
            place(1, 10, translate(10, 10)),
            showFrame()};
}

// Runs "move:in press:in move:out release:out leave" against a player: "in" is the button's
// middle, "out" a point beside it.
void drive(Player &p, const std::string &script)
{
    std::istringstream in(script);
    std::string step;
    while (in >> step) {
        const bool inside = step.ends_with(":in");
        const double x = (inside ? 20 : 60) * px;
        const double y = 20 * px;
        if (step.starts_with("move"))
            p.mouseMove(x, y);
        else if (step.starts_with("press"))
            p.mouseDown(x, y);
        else if (step.starts_with("release"))
            p.mouseUp(x, y);
        else if (step == "leave")
            p.mouseLeave();
        else
            FAIL() << "bad step " << step;
    }
}

struct StateCase
{
    const char *name;
    bool menu;
    const char *script;
    const char *shows;  // what the button shows afterwards
    const char *fired;  // the changes of state whose actions ran, in order
    bool hand;          // the pointer counts as over a button
};

class ButtonStates : public testing::TestWithParam<StateCase>
{
};

} // namespace

TEST_P(ButtonStates, FollowThePointer)
{
    const StateCase &c = GetParam();
    auto p = playerFor(stateButtonMovie(c.menu));
    MarkerHost host;
    p->setScriptHost(&host);
    p->tick();
    drive(*p, c.script);
    EXPECT_EQ(shown(p->root().displayList().at(1)), c.shows);
    EXPECT_EQ(host.fired, c.fired);
    EXPECT_EQ(p->pointerOverButton(), c.hand);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonStates,
    testing::Values(
        StateCase{"StaysUpAway", false, "move:out", "2:1", "", false},
        StateCase{"RollOver", false, "move:in", "2:2", "IdleToOverUp", true},
        StateCase{"RollOut", false, "move:in move:out", "2:1", "IdleToOverUp OverUpToIdle", false},
        StateCase{"Press", false, "move:in press:in", "2:3", "IdleToOverUp OverUpToOverDown", true},
        StateCase{"ReleaseInside", false, "move:in press:in release:in", "2:2",
                  "IdleToOverUp OverUpToOverDown OverDownToOverUp", true},
        StateCase{"DragOutShowsOver", false, "move:in press:in move:out", "2:2",
                  "IdleToOverUp OverUpToOverDown OverDownToOutDown", false},
        StateCase{"DragBackIn", false, "move:in press:in move:out move:in", "2:3",
                  "IdleToOverUp OverUpToOverDown OverDownToOutDown OutDownToOverDown", true},
        StateCase{"ReleaseOutside", false, "move:in press:in move:out release:out", "2:1",
                  "IdleToOverUp OverUpToOverDown OverDownToOutDown OutDownToIdle", false},
        StateCase{"ReleaseOutsideWithoutAMoveFirst", false, "move:in press:in release:out", "2:1",
                  "IdleToOverUp OverUpToOverDown OverDownToOutDown OutDownToIdle", false},
        StateCase{"PressWithoutMoveFirst", false, "press:in", "2:3", "IdleToOverUp OverUpToOverDown", true},
        StateCase{"PressBeganElsewhere", false, "press:out move:in", "2:1", "", false},
        StateCase{"PressBeganElsewhereReleasedOver", false, "press:out move:in release:in", "2:2", "IdleToOverUp", true},
        StateCase{"PointerLeavesTheMovie", false, "move:in leave", "2:1", "IdleToOverUp OverUpToIdle", false},
        StateCase{"MenuDragOutGoesIdle", true, "move:in press:in move:out", "2:1",
                  "IdleToOverUp OverUpToOverDown OverDownToIdle", false},
        StateCase{"MenuTakesAPressFromElsewhere", true, "press:out move:in", "2:3", "IdleToOverDown", true},
        StateCase{"MenuReleaseInside", true, "press:out move:in release:in", "2:2", "IdleToOverDown OverDownToOverUp",
                  true}),
    [](const testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST(Buttons, StateChangesShowAndRepaint)
{
    auto p = playerFor(stateButtonMovie(false));
    p->tick();
    const uint64_t before = p->changeCount();
    p->mouseMove(60 * px, 20 * px);
    EXPECT_EQ(p->changeCount(), before) << "a move away from every button changes nothing";
    p->mouseMove(20 * px, 20 * px);
    EXPECT_GT(p->changeCount(), before);
}

TEST(Buttons, AMovieWithoutButtonsIgnoresThePointer)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 50, 50), place(1, 1), showFrame(), showFrame()});
    p->tick();
    const uint64_t before = p->changeCount();
    p->mouseMove(10 * px, 10 * px);
    p->mouseDown(10 * px, 10 * px);
    p->mouseUp(10 * px, 10 * px);
    EXPECT_EQ(p->changeCount(), before);
    EXPECT_FALSE(p->pointerOverButton());
}

namespace {

// Three frames labelled a, b, c with a stop on the last; the button (hit area 20 x 20 at
// (10, 10)) runs `release` on release over it.
std::unique_ptr<Player> releaseMovie(std::vector<uint8_t> release, bool plain = false)
{
    std::vector<Tag> tags{rectShape(1, red, 0, 0, 20, 20)};
    if (plain) {
        DefineButton b;
        b.buttonId = 10;
        b.characters = {buttonRecord(1, 1, "uodh")};
        b.actions = std::move(release);
        tags.push_back(tag(TagCode::DefineButton, b));
    } else {
        tags.push_back(button2(10, {buttonRecord(1, 1, "uodh")}, {onRelease(std::move(release))}));
    }
    for (Tag t : {place(1, 10, translate(10, 10)), label("a"), showFrame(), label("b"), showFrame(), label("c"),
                  stopAction(), showFrame()})
        tags.push_back(std::move(t));
    return playerFor(std::move(tags));
}

void click(Player &p, double xPx, double yPx)
{
    p.mouseMove(xPx * px, yPx * px);
    p.mouseDown(xPx * px, yPx * px);
    p.mouseUp(xPx * px, yPx * px);
}

} // namespace

TEST(Buttons, ReleaseRunsTimelineControlsOnTheButtonsTimeline)
{
    // Stop: the movie halts on the frame where it was clicked.
    auto stop = releaseMovie({0x07, 0x00});
    stop->tick();
    click(*stop, 20, 20);
    EXPECT_FALSE(stop->playing());
    stop->tick();
    EXPECT_EQ(stop->currentFrame(), 1);

    // Play after a stop runs on from there.
    auto play = releaseMovie({0x06, 0x00});
    play->tick();
    play->stop();
    click(*play, 20, 20);
    EXPECT_TRUE(play->playing());
    play->tick();
    EXPECT_EQ(play->currentFrame(), 2);

    // Go to a label and play: the jump is on show before the call returns.
    auto jump = releaseMovie(gotoLabelBytes("C", {0x06, 0x00}));
    jump->tick();
    click(*jump, 20, 20);
    EXPECT_EQ(jump->currentFrame(), 3);
    // ... and a label behind: back to a.
    auto back = releaseMovie(gotoLabelBytes("a"));
    back->tick();
    back->tick();
    click(*back, 20, 20);
    EXPECT_EQ(back->currentFrame(), 1);
    EXPECT_FALSE(back->playing()) << "a go-to without play halts there";
}

TEST(Buttons, PlainButtonsActOnReleaseInsideOnly)
{
    auto p = releaseMovie({0x07, 0x00}, true);
    p->tick();
    p->mouseMove(20 * px, 20 * px);
    p->mouseDown(20 * px, 20 * px);
    EXPECT_TRUE(p->playing()) << "nothing on press";
    p->mouseUp(80 * px, 80 * px);
    EXPECT_TRUE(p->playing()) << "nothing on release outside";
    click(*p, 20, 20);
    EXPECT_FALSE(p->playing());
}

TEST(Buttons, ButtonsInsideSpritesActOnTheSpritesTimeline)
{
    // The sprite has three frames and its button stops it; the root runs on.
    auto p = playerFor({rectShape(1, red, 0, 0, 20, 20), button2(10, {buttonRecord(1, 1, "uh")}, {onRelease({0x07, 0x00})}),
                        sprite(20, {place(1, 10), showFrame(), showFrame(), showFrame()}), place(1, 20, translate(30, 30)),
                        showFrame(), showFrame(), showFrame()});
    p->tick();
    click(*p, 40, 40);
    p->tick();
    const DisplayObject &s = p->root().displayList().at(1);
    EXPECT_FALSE(s.timeline->playing());
    EXPECT_EQ(s.timeline->frame(), 0);
    EXPECT_TRUE(p->playing());
    EXPECT_EQ(p->currentFrame(), 2);
}

namespace {

struct HitCase
{
    double x, y; // pixels
    bool hit;
};

class ButtonInScaledSprite : public testing::TestWithParam<HitCase>
{
};

} // namespace

TEST_P(ButtonInScaledSprite, IsHitWhereItShows)
{
    // Button hit area 10 x 10 at (5, 5) inside a sprite placed at (50, 40) scaled 2 x 3: it
    // covers x 60..80, y 55..85 on the stage.
    Matrix scaled = translate(50, 40);
    scaled.scaleX = 2 * Matrix::fixedOne;
    scaled.scaleY = 3 * Matrix::fixedOne;
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), button2(10, {buttonRecord(1, 1, "uh")}),
                        sprite(20, {place(1, 10, translate(5, 5)), showFrame()}), place(1, 20, scaled), showFrame()});
    p->tick();
    const HitCase &c = GetParam();
    EXPECT_EQ(p->buttonAt(c.x * px, c.y * px) != nullptr, c.hit) << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonInScaledSprite,
                         testing::Values(HitCase{61, 56, true}, HitCase{79, 84, true}, HitCase{70, 70, true},
                                         HitCase{59, 70, false}, HitCase{81, 70, false}, HitCase{70, 54, false},
                                         HitCase{70, 86, false},
                                         // where the button would be without the sprite's matrix
                                         HitCase{10, 10, false}));

TEST(Buttons, TopmostOfOverlappingButtonsTakesThePointerAndShapesDoNotBlockIt)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 40, 40), rectShape(2, grey, 0, 0, 100, 100),
                        button2(10, {buttonRecord(1, 1, "uh")}), button2(11, {buttonRecord(1, 1, "uh")}),
                        place(1, 10, translate(0, 0)), place(2, 11, translate(20, 20)), place(3, 2), showFrame()});
    p->tick();
    auto idAt = [&](double x, double y) {
        const DisplayObject *b = p->buttonAt(x * px, y * px);
        return b ? int(b->character->id) : 0;
    };
    EXPECT_EQ(idAt(30, 30), 11) << "both cover it: the higher depth wins";
    EXPECT_EQ(idAt(10, 10), 10);
    EXPECT_EQ(idAt(50, 50), 11);
    EXPECT_EQ(idAt(70, 70), 0) << "the big shape on top is no button";
}

TEST(Buttons, AClipLayerHidesWhatItDoesNotCover)
{
    // The mask (depth 1, clips up to 2) covers x 0..30; the button under it spans x 0..60.
    PlaceObject2 mask;
    mask.depth = 1;
    mask.characterId = 2;
    mask.clipDepth = 2;
    auto p = playerFor({rectShape(1, red, 0, 0, 60, 20), rectShape(2, grey, 0, 0, 30, 20),
                        button2(10, {buttonRecord(1, 1, "uh")}), tag(TagCode::PlaceObject2, mask), place(2, 10),
                        place(3, 10, translate(0, 40)), showFrame()});
    p->tick();
    EXPECT_NE(p->buttonAt(10 * px, 10 * px), nullptr);
    EXPECT_EQ(p->buttonAt(45 * px, 10 * px), nullptr) << "outside the mask";
    EXPECT_NE(p->buttonAt(45 * px, 50 * px), nullptr) << "the unmasked button beyond the clip depth";
}

TEST(Buttons, AClipLayerInsideAnotherIsCutByIt)
{
    // Outer mask (depth 1, up to 3): x 0..50. Inner mask (depth 2, up to 6): y 0..50. Buttons
    // cover the stage at depth 3 (inside both ranges) and depth 5 (past the outer's range, inside
    // the inner's): both take the pointer only where the two masks meet. Depth 8 is unmasked.
    PlaceObject2 outer;
    outer.depth = 1;
    outer.characterId = 2;
    outer.clipDepth = 3;
    PlaceObject2 inner;
    inner.depth = 2;
    inner.characterId = 3;
    inner.clipDepth = 6;
    auto p = playerFor({rectShape(1, red, 0, 0, 100, 100), rectShape(2, grey, 0, 0, 50, 100),
                        rectShape(3, grey, 0, 0, 100, 50), rectShape(4, red, 0, 90, 100, 10),
                        button2(10, {buttonRecord(1, 1, "uh")}), button2(11, {buttonRecord(1, 1, "uh")}),
                        button2(12, {buttonRecord(4, 1, "uh")}), tag(TagCode::PlaceObject2, outer),
                        tag(TagCode::PlaceObject2, inner), place(3, 10), place(5, 11), place(8, 12), showFrame()});
    p->tick();
    auto idAt = [&](double x, double y) {
        const DisplayObject *b = p->buttonAt(x * px, y * px);
        return b ? int(b->character->id) : 0;
    };
    EXPECT_EQ(idAt(25, 25), 11) << "inside both masks: the higher depth";
    EXPECT_EQ(idAt(75, 25), 0) << "outside the outer mask, which cuts the inner one";
    EXPECT_EQ(idAt(25, 75), 0) << "outside the inner mask";
    EXPECT_EQ(idAt(75, 95), 12) << "past both ranges";
}

TEST(Buttons, HitAreasFollowTheShapesOutline)
{
    // A ring: outer square 0..40 and inner square 10..30, both with fill 1 on their right; the
    // hole has the fill's edge crossed twice.
    DefineShape ring;
    ring.version = 3;
    ring.shapeId = 1;
    ring.shapeBounds = Rect{Twips{0}, Twips{40 * 20}, Twips{0}, Twips{40 * 20}};
    ring.shapes.fillStyles.push_back(FillStyle{});
    auto square = [&](int x, int y, int w, bool clockwise) {
        StyleChangeRecord sc;
        sc.stateMoveTo = true;
        sc.moveDeltaX = Twips{x * 20};
        sc.moveDeltaY = Twips{y * 20};
        sc.stateFillStyle1 = true;
        sc.fillStyle1 = 1;
        ring.shapes.records.push_back(sc);
        if (clockwise) {
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{w * 20}, Twips{0}});
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{w * 20}});
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{-w * 20}, Twips{0}});
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-w * 20}});
        } else {
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{w * 20}});
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{w * 20}, Twips{0}});
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-w * 20}});
            ring.shapes.records.push_back(StraightEdgeRecord{Twips{-w * 20}, Twips{0}});
        }
    };
    square(0, 0, 40, true);
    square(10, 10, 20, false);
    // A line only (no fill), 4 pixels wide, from (0, 60) to (40, 60).
    DefineShape line;
    line.version = 3;
    line.shapeId = 2;
    line.shapeBounds = Rect{Twips{-40}, Twips{42 * 20}, Twips{58 * 20}, Twips{62 * 20}};
    line.shapes.lineStyles.push_back(LineStyle{Twips{80}, red});
    StyleChangeRecord start;
    start.stateMoveTo = true;
    start.moveDeltaX = Twips{0};
    start.moveDeltaY = Twips{60 * 20};
    start.stateLineStyle = true;
    start.lineStyle = 1;
    line.shapes.records.push_back(start);
    // Two halves, the second a curve that stays on the line.
    line.shapes.records.push_back(StraightEdgeRecord{Twips{20 * 20}, Twips{0}});
    line.shapes.records.push_back(CurvedEdgeRecord{Twips{10 * 20}, Twips{0}, Twips{10 * 20}, Twips{0}});

    auto p = playerFor({tag(TagCode::DefineShape3, ring), tag(TagCode::DefineShape3, line),
                        button2(10, {buttonRecord(1, 1, "uh"), buttonRecord(2, 2, "uh")}), place(1, 10), showFrame()});
    p->tick();
    for (const HitCase c : {HitCase{5, 5, true}, HitCase{35, 20, true}, HitCase{20, 20, false}, HitCase{12, 28, false},
                            HitCase{45, 20, false}, HitCase{10, 60, true}, HitCase{35, 61, true},
                            HitCase{35, 63, false}, HitCase{20, 55, false}})
        EXPECT_EQ(p->buttonAt(c.x * px, c.y * px) != nullptr, c.hit) << c.x << "," << c.y;
}

TEST(Buttons, AButtonComingUnderAStillPointerGoesOver)
{
    // Frame 1 has no button; frame 2 places it under the pointer; a click on it in frame 2
    // goes to frame 3, whose new button instance at the same place is over at once.
    auto p = playerFor({rectShape(1, red, 0, 0, 20, 20), rectShape(2, green, 0, 0, 20, 20),
                        button2(10, {buttonRecord(1, 1, "uh"), buttonRecord(2, 1, "o")}, {onRelease({0x04, 0x00})}),
                        showFrame(), place(1, 10, translate(10, 10)), stopAction(), showFrame(), remove(1),
                        place(2, 10, translate(10, 10)), showFrame()});
    p->tick();
    p->mouseMove(20 * px, 20 * px);
    EXPECT_FALSE(p->pointerOverButton());
    p->tick();
    EXPECT_TRUE(p->pointerOverButton());
    EXPECT_EQ(shown(p->root().displayList().at(1)), "2:2");
    p->mouseDown(20 * px, 20 * px);
    p->mouseUp(20 * px, 20 * px);
    EXPECT_EQ(p->currentFrame(), 3);
    EXPECT_EQ(shown(p->root().displayList().at(2)), "2:2");
    EXPECT_TRUE(p->pointerOverButton());
}

TEST(Buttons, CharactersInTwoStatesKeepRunning)
{
    // A sprite in the up and over states at the same place runs on through the change.
    auto p = playerFor({rectShape(1, red, 0, 0, 20, 20), sprite(5, {place(1, 1), showFrame(), showFrame(), showFrame()}),
                        button2(10, {buttonRecord(5, 1, "uoh"), buttonRecord(1, 2, "o")}), place(1, 10), showFrame(),
                        showFrame()});
    p->tick();
    p->tick();
    const DisplayObject &button = p->root().displayList().at(1);
    const uint64_t spriteSerial = button.buttonState->at(2).serial;
    p->mouseMove(5 * px, 5 * px);
    EXPECT_EQ(shown(button), "2:5 3:1");
    EXPECT_EQ(button.buttonState->at(2).serial, spriteSerial);
    EXPECT_EQ(button.buttonState->at(2).timeline->frame(), 1);
}
