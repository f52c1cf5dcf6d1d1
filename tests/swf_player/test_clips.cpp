// What scripts reach through the player: names and paths, depths, properties, clips made and
// removed, measuring, dragging, masks, drawing, and movies loaded into levels and clips.

#include "moviebuilder.h"

#include "player/hittest.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace testmovie;

namespace {

const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};

std::unique_ptr<Player> playerFor(std::vector<Tag> tags, uint8_t version = 6)
{
    Movie m = movie(std::move(tags));
    m.header.version = version;
    return std::make_unique<Player>(std::make_shared<const Movie>(std::move(m)));
}

// A root with sprite 10 (a 10x10 red square at its origin, two frames) placed as "menu" at
// depth 1 and (5, 5) px; inside it sprite 11 (holding the square) as "Item" at depth 2, and an
// unnamed sprite 11 at depth 3.
std::vector<Tag> nestedMovie()
{
    return {rectShape(1, red, 0, 0, 10, 10),
            sprite(11, {place(1, 1), showFrame()}),
            sprite(10, {place(1, 1), placeNamed(2, 11, "Item", translate(20, 0)), place(3, 11), showFrame(), showFrame()}),
            placeNamed(1, 10, "menu", translate(5, 5)),
            showFrame(),
            showFrame(),
            showFrame()};
}

DisplayObject &child(Player &p, DisplayObject &parent, const std::string &name)
{
    DisplayObject *o = p.childByName(*parent.timeline, name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
}

} // namespace

TEST(Navigation, NamesParentsAndPaths)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &level0 = *p->level(0);
    EXPECT_EQ(Player::objectOf(p->root()), &level0);
    EXPECT_EQ(Player::parentOf(level0), nullptr);
    DisplayObject &menu = child(*p, level0, "MENU"); // version 6: any case
    DisplayObject &item = child(*p, menu, "item");
    EXPECT_EQ(item.parent, menu.timeline.get());
    EXPECT_EQ(menu.timeline->owner(), &menu);
    // The unnamed sprite got the next instance name; shapes get none.
    const DisplayObject &unnamed = menu.timeline->displayList().at(3);
    EXPECT_EQ(unnamed.name.rfind("instance", 0), 0u);
    EXPECT_TRUE(menu.timeline->displayList().at(1).name.empty());

    EXPECT_EQ(p->targetPath(item), "_level0.menu.Item");
    EXPECT_EQ(p->targetPath(item, true), "/menu/Item");
    EXPECT_EQ(p->targetPath(level0), "_level0");
    EXPECT_EQ(p->targetPath(level0, true), "/");

    struct Case
    {
        const char *path;
        const DisplayObject *from;
        const DisplayObject *expected;
    };
    const Case cases[] = {
        {"/menu/item", &item, &item},     {"menu/Item", &level0, &item}, {"../../menu", &item, &menu},
        {"_level0.menu.item", &menu, &item}, {"_root.menu", &item, &menu}, {"_parent", &item, &menu},
        {"this.item", &menu, &item},       {"", &menu, &menu},           {"/", &item, &level0},
        {"menu.nothing", &level0, nullptr}, {"_level7.menu", &level0, nullptr}, {"..", &level0, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p->resolveTarget(*const_cast<DisplayObject *>(c.from), c.path), c.expected) << c.path;

    // Version 7 names keep their case.
    auto q = playerFor(nestedMovie(), 7);
    q->tick();
    EXPECT_EQ(q->childByName(q->root(), "MENU"), nullptr);
    EXPECT_NE(q->childByName(q->root(), "menu"), nullptr);
}

TEST(Depths, ScriptClipsLiveAtOffsetDepthsAndOutlastJumpsBack)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &menu = child(*p, *p->level(0), "menu");
    EXPECT_EQ(menu.scriptDepth(), 1 - 16384);
    DisplayObject *copy = p->duplicate(menu, "copy", 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->depth, 5 + ScriptDepthOffset);
    EXPECT_EQ(copy->scriptDepth(), 5);
    EXPECT_EQ(copy->character, menu.character);
    EXPECT_EQ(p->nextHighestDepth(p->root()), 6);
    // Out of range and hostile depths are refused.
    EXPECT_EQ(p->duplicate(menu, "deep", -20000), nullptr);
    EXPECT_EQ(p->duplicate(*p->level(0), "level", 3), nullptr);

    // A script moves the timeline's clip: the timeline no longer moves it.
    p->setX(menu, 40);
    p->tick();
    p->tick(); // frame 3
    p->tick(); // loops: the display list is rebuilt
    EXPECT_EQ(p->currentFrame(), 1);
    ASSERT_NE(p->childByName(p->root(), "copy"), nullptr) << "a script's clip outlasts the jump back";
    EXPECT_DOUBLE_EQ(p->childByName(p->root(), "menu")->matrix.tx, 800);

    // Only script depths can be removed.
    EXPECT_FALSE(p->remove(*p->childByName(p->root(), "menu")));
    EXPECT_TRUE(p->remove(*p->childByName(p->root(), "copy")));
    EXPECT_EQ(p->childByName(p->root(), "copy"), nullptr);
}

TEST(Depths, SwapDepthsKeepsObjectsInPlaceInMemory)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &menu = child(*p, *p->level(0), "menu");
    DisplayObject *a = p->createEmpty(*p->level(0), "a", 10);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(p->swapDepths(menu, *a));
    EXPECT_EQ(menu.scriptDepth(), 10);
    EXPECT_EQ(a->scriptDepth(), 1 - 16384);
    EXPECT_EQ(&p->root().displayList().at(10 + ScriptDepthOffset), &menu);
    ASSERT_TRUE(p->swapDepths(menu, 20));
    EXPECT_EQ(p->root().displayList().count(10 + ScriptDepthOffset), 0u);
    EXPECT_EQ(menu.scriptDepth(), 20);
    // Moved to a script depth, a timeline clip may be removed and is kept on a jump back; the
    // script's clip left at the timeline's depth goes, and the timeline places its menu there
    // again.
    p->tick();
    p->tick();
    p->tick();
    EXPECT_EQ(&p->root().displayList().at(20 + ScriptDepthOffset), &menu);
    EXPECT_EQ(p->childByName(p->root(), "a"), nullptr);
    EXPECT_NE(&p->root().displayList().at(1), &menu);
    EXPECT_EQ(p->root().displayList().at(1).character, menu.character);
    EXPECT_TRUE(p->remove(menu));
}

TEST(Properties, ReadBackAsTheOriginalPlayerKeepsThem)
{
    struct Case
    {
        Player::Property property;
        double set;
        double expected;
        uint8_t version;
    };
    using P = Player::Property;
    const Case cases[] = {
        {P::X, 1.5, 1.5, 6},
        {P::X, -5, -5, 6},
        {P::Y, 10.33, 10.3, 6},        // whole twips
        {P::Alpha, 2, 1.953125, 6},    // 8.8 fixed point
        {P::Alpha, -5, -4.6875, 6},
        {P::XScale, 50, 50, 6},        // kept as set from version 5 on
        {P::XScale, 2, 1.9989013671875, 4}, // version 4: read from the 16.16 matrix
        {P::YScale, -5, 4.998779296875, 4},
        {P::Rotation, 270, -90, 6},
        {P::Rotation, 45, 45, 6},
        {P::Visible, 0, 0, 6},
        {P::Visible, 5, 1, 6},
    };
    for (const Case &c : cases) {
        auto p = playerFor(nestedMovie(), c.version);
        p->tick();
        DisplayObject &menu = child(*p, *p->level(0), "menu");
        p->setProperty(menu, c.property, c.set);
        const Player::PropertyValue v = p->property(menu, c.property);
        EXPECT_FALSE(v.isString);
        EXPECT_NEAR(v.number, c.expected, 1e-9) << "property " << int(c.property) << " set to " << c.set;
    }

    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &menu = child(*p, *p->level(0), "menu");
    p->mouseMove(15 * 20, 25 * 20);
    EXPECT_DOUBLE_EQ(p->property(menu, P::XMouse).number, 10);
    EXPECT_DOUBLE_EQ(p->property(menu, P::YMouse).number, 20);
    // The menu holds the square at 0 and at 20 px: 30 px wide, 10 high.
    EXPECT_DOUBLE_EQ(p->property(menu, P::Width).number, 30);
    EXPECT_DOUBLE_EQ(p->property(menu, P::Height).number, 10);
    p->setProperty(menu, P::Width, 60);
    EXPECT_NEAR(p->property(menu, P::XScale).number, 200, 1e-6);
    EXPECT_NEAR(p->property(menu, P::Width).number, 60, 0.1);
    // Rotating keeps the scales as set.
    p->setProperty(menu, P::Rotation, 90);
    EXPECT_NEAR(p->property(menu, P::XScale).number, 200, 1e-6);
    EXPECT_NEAR(menu.matrix.b, 2, 1e-4);
    EXPECT_EQ(p->property(menu, P::CurrentFrame).number, 1);
    EXPECT_EQ(p->property(menu, P::TotalFrames).number, 2);
    EXPECT_EQ(p->property(menu, P::Target).string, "/menu");
    EXPECT_EQ(p->property(menu, P::Name).string, "menu");
    p->setName(menu, "other");
    EXPECT_EQ(p->childByName(p->root(), "other"), &menu);
    EXPECT_EQ(p->property(*p->level(0), P::TotalFrames).number, 3);
}

TEST(Properties, AScaleOfZeroOpensAgainUnskewed)
{
    // Menus open by growing _yscale (or _xscale) from 0: the flattened matrix holds no skew, so
    // the clip comes back as it was, turned as its rotation says.
    using P = Player::Property;
    struct Case
    {
        P squashed;
        double rotation;
        uint8_t version;
    };
    const Case cases[] = {{P::YScale, 0, 6}, {P::XScale, 0, 6}, {P::YScale, 30, 6}, {P::XScale, -60, 6}, {P::YScale, 0, 4}};
    for (const Case &c : cases) {
        auto p = playerFor(nestedMovie(), c.version);
        p->tick();
        DisplayObject &menu = child(*p, *p->level(0), "menu");
        p->setProperty(menu, P::Rotation, c.rotation);
        p->setProperty(menu, c.squashed, 0);
        p->setProperty(menu, c.squashed, 50);
        p->setProperty(menu, c.squashed, 100);
        const double r = c.rotation * M_PI / 180;
        const Affine &m = menu.matrix;
        const std::string what = std::string(c.squashed == P::XScale ? "_xscale" : "_yscale") + " with rotation " +
                                 std::to_string(c.rotation) + " in version " + std::to_string(c.version);
        EXPECT_NEAR(m.a, std::cos(r), 1e-4) << what;
        EXPECT_NEAR(m.b, std::sin(r), 1e-4) << what;
        EXPECT_NEAR(m.c, -std::sin(r), 1e-4) << what;
        EXPECT_NEAR(m.d, std::cos(r), 1e-4) << what;
        // The menu's squares span 30 x 10 px.
        EXPECT_NEAR(p->property(menu, P::Height).number, 30 * std::abs(std::sin(r)) + 10 * std::abs(std::cos(r)), 0.1) << what;
    }
}

// Negative scales set one after the other flip each axis: the matrix follows the scales and
// rotation as kept, whatever was flipped before.
TEST(Properties, NegativeScalesFlipTheirOwnAxis)
{
    using P = Player::Property;
    struct Step
    {
        P property;
        double value;
    };
    struct Case
    {
        std::vector<Step> steps;
        double a, b, c, d;
    };
    const Case cases[] = {
        {{{P::XScale, -100}}, -1, 0, 0, 1},
        {{{P::YScale, -100}}, 1, 0, 0, -1},
        {{{P::XScale, -100}, {P::YScale, -100}}, -1, 0, 0, -1},
        {{{P::YScale, -100}, {P::XScale, -200}}, -2, 0, 0, -1},
        {{{P::XScale, -100}, {P::YScale, -100}, {P::XScale, 100}}, 1, 0, 0, -1},
        {{{P::XScale, -100}, {P::Rotation, 90}}, 0, -1, -1, 0},
        {{{P::XScale, -100}, {P::Rotation, 90}, {P::YScale, 50}}, 0, -1, -0.5, 0},
    };
    for (const Case &c : cases) {
        auto p = playerFor(nestedMovie());
        p->tick();
        DisplayObject &menu = child(*p, *p->level(0), "menu");
        std::string what;
        for (const Step &s : c.steps) {
            p->setProperty(menu, s.property, s.value);
            what += std::to_string(int(s.property)) + "=" + std::to_string(s.value) + " ";
        }
        EXPECT_NEAR(menu.matrix.a, c.a, 1e-4) << what;
        EXPECT_NEAR(menu.matrix.b, c.b, 1e-4) << what;
        EXPECT_NEAR(menu.matrix.c, c.c, 1e-4) << what;
        EXPECT_NEAR(menu.matrix.d, c.d, 1e-4) << what;
        EXPECT_NEAR(p->property(menu, c.steps.back().property).number, c.steps.back().value, 1e-9) << what;
    }
}

TEST(Operations, BoundsHitTestsAndCoordinates)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &level0 = *p->level(0);
    DisplayObject &menu = child(*p, level0, "menu");
    DisplayObject &item = child(*p, menu, "item");
    // The item's square in the root's space: (25, 5) .. (35, 15) px.
    const std::optional<Rect> b = p->bounds(item, &level0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->xMin.value, 500);
    EXPECT_EQ(b->xMax.value, 700);
    EXPECT_EQ(b->yMin.value, 100);
    const std::optional<Rect> own = p->bounds(item, nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->xMin.value, 0);

    const Point g = p->localToGlobal(item, Point{20, 40});
    EXPECT_DOUBLE_EQ(g.x, 520);
    EXPECT_DOUBLE_EQ(g.y, 140);
    const Point l = p->globalToLocal(item, g);
    EXPECT_DOUBLE_EQ(l.x, 20);
    EXPECT_DOUBLE_EQ(l.y, 40);

    // The menu's bounds span 5..35 px; its shapes leave 15..25 px empty.
    EXPECT_TRUE(p->hitTest(menu, 20 * 20, 10 * 20, false));
    EXPECT_FALSE(p->hitTest(menu, 20 * 20, 10 * 20, true));
    EXPECT_TRUE(p->hitTest(menu, 30 * 20, 10 * 20, true));
    EXPECT_FALSE(p->hitTest(menu, 50 * 20, 10 * 20, false));

    DisplayObject *far = p->duplicate(menu, "far", 1);
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(p->hitTest(menu, *far));
    p->setX(*far, 100);
    EXPECT_FALSE(p->hitTest(menu, *far));
}

TEST(Operations, AttachByExportedNameAndCreateEmpty)
{
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), sprite(11, {place(1, 1), showFrame()}),
                        exportAssets(11, "Square"), showFrame()});
    p->tick();
    DisplayObject &level0 = *p->level(0);
    DisplayObject *s = p->attach(level0, "square", "sq", 3); // names without regard to case
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->character->id, 11);
    EXPECT_EQ(s->timeline->displayList().size(), 1u) << "its first frame shows at once";
    EXPECT_EQ(p->attach(level0, "missing", "x", 4), nullptr);
    DisplayObject *holder = p->createEmpty(*s, "holder", 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(p->targetPath(*holder), "_level0.sq.holder");
    EXPECT_EQ(p->property(*holder, Player::Property::TotalFrames).number, 1);
    EXPECT_FALSE(p->bounds(*holder, nullptr));
}

TEST(Operations, DrawingMakesAShapeThatHitsAndMeasures)
{
    auto p = playerFor({showFrame()});
    p->tick();
    DisplayObject *c = p->createEmpty(*p->level(0), "canvas", 1);
    ASSERT_NE(c, nullptr);
    p->beginFill(*c, red);
    p->moveTo(*c, 0, 0);
    p->lineTo(*c, 400, 0);
    p->lineTo(*c, 400, 400);
    p->lineTo(*c, 0, 400);
    p->endFill(*c);
    ASSERT_TRUE(c->drawing);
    const std::optional<Rect> b = p->bounds(*c, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->xMax.value, 400);
    EXPECT_EQ(b->yMax.value, 400);
    EXPECT_TRUE(p->hitTest(*c, 200, 200, true));
    EXPECT_FALSE(p->hitTest(*c, 500, 200, true));
    // A line sticks out by half its width.
    p->lineStyle(*c, 40.0, green);
    p->moveTo(*c, 0, 600);
    p->curveTo(*c, 200, 800, 400, 600);
    EXPECT_EQ(p->bounds(*c, nullptr)->yMax.value, 820);
    const uint64_t before = c->drawing->generation;
    p->lineTo(*c, 0, 0);
    EXPECT_GT(c->drawing->generation, before);
    p->clearDrawing(*c);
    EXPECT_FALSE(p->bounds(*c, nullptr));
    // Points far off are held at the edge of the range drawings keep (1e8 twips each way).
    p->beginFill(*c, red);
    p->moveTo(*c, 1e12, 0);
    p->lineTo(*c, 0, 400);
    p->lineTo(*c, -1e12, 0);
    p->endFill(*c);
    ASSERT_TRUE(p->bounds(*c, nullptr));
    EXPECT_EQ(p->bounds(*c, nullptr)->xMax.value, 100000000);
    EXPECT_EQ(p->bounds(*c, nullptr)->xMin.value, -100000000);
    p->clearDrawing(*c);
    // A hostile script draws without end: the clip stops taking more.
    for (size_t i = 0; i < PlayerLimits::MaxDrawingCommands + 10; ++i)
        p->lineTo(*c, double(i % 100), 0);
    EXPECT_LE(c->drawing->shape.records.size(), PlayerLimits::MaxDrawingCommands + 2);
}

TEST(Operations, StaticTextMeasuresByItsOwnBounds)
{
    // As the authoring tool writes text: the glyphs moved left by the text's matrix, the bounds
    // already where the glyphs land.
    DefineText text;
    text.characterId = 2;
    text.textBounds = Rect{Twips{-220}, Twips{740}, Twips{60}, Twips{240}};
    text.textMatrix.translateX = Twips{-230};
    auto p = playerFor({tag(TagCode::DefineText, text), sprite(11, {place(1, 2), showFrame()}),
                        placeNamed(1, 11, "holder", translate(100, 10)), showFrame()});
    p->tick();
    DisplayObject &level0 = *p->level(0);
    DisplayObject &holder = child(*p, level0, "holder");
    const std::optional<Rect> own = p->bounds(holder, nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->xMin.value, -220);
    EXPECT_EQ(own->xMax.value, 740);
    const std::optional<Rect> onStage = p->bounds(holder, &level0);
    ASSERT_TRUE(onStage);
    EXPECT_EQ(onStage->xMin.value, 2000 - 220);
    EXPECT_EQ(onStage->yMax.value, 200 + 240);
    EXPECT_DOUBLE_EQ(p->property(holder, Player::Property::Width).number, 48);
}

TEST(Operations, DragFollowsThePointerWithinItsBounds)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &menu = child(*p, *p->level(0), "menu");
    DisplayObject *target = p->duplicate(menu, "target", 1);
    ASSERT_NE(target, nullptr);
    p->setX(*target, 60);
    p->mouseMove(10 * 20, 10 * 20);
    p->startDrag(menu, false); // keeps its offset from the pointer: 5 px
    p->mouseMove(30 * 20, 12 * 20);
    EXPECT_DOUBLE_EQ(p->x(menu), 25);
    EXPECT_DOUBLE_EQ(p->y(menu), 7);
    p->startDrag(menu, true, Rect{Twips{0}, Twips{40 * 20}, Twips{0}, Twips{20 * 20}});
    p->mouseMove(70 * 20, 50 * 20);
    EXPECT_DOUBLE_EQ(p->x(menu), 40);
    EXPECT_DOUBLE_EQ(p->y(menu), 20);
    // Over the unnamed clip inside the target (its square at 60..70 px): dropped there, the
    // innermost clip under the pointer.
    p->mouseMove(62 * 20, 8 * 20);
    EXPECT_EQ(p->dragged(), &menu);
    p->stopDrag();
    EXPECT_EQ(p->dragged(), nullptr);
    const DisplayObject &inner = p->childByName(p->root(), "target")->timeline->displayList().at(3);
    EXPECT_EQ(p->dropTarget(menu), "/target/" + inner.name);
    p->mouseMove(0, 0);
    EXPECT_DOUBLE_EQ(p->x(menu), 40) << "no longer dragged";
}

TEST(Operations, SetMaskHidesTheMaskAndLinksTheMasked)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &menu = child(*p, *p->level(0), "menu");
    DisplayObject *m = p->duplicate(menu, "m", 2);
    ASSERT_NE(m, nullptr);
    p->setMask(menu, m);
    EXPECT_TRUE(m->isMask);
    EXPECT_EQ(p->maskOf(menu), m);
    p->setMask(menu, nullptr);
    EXPECT_FALSE(m->isMask);
    EXPECT_EQ(p->maskOf(menu), nullptr);
}

// A mask takes one clip and is not masked itself: making a clip the mask of its own mask, or
// giving a mask to a clip that is one, breaks the links that stood in the way.
TEST(Operations, SetMaskKeepsOneClipToAMask)
{
    auto p = playerFor(nestedMovie());
    p->tick();
    DisplayObject &level0 = *p->level(0);
    DisplayObject &menu = child(*p, level0, "menu");
    DisplayObject *a = p->duplicate(menu, "a", 2);
    DisplayObject *b = p->duplicate(menu, "b", 3);
    ASSERT_TRUE(a && b);
    p->setMask(menu, a);
    p->setMask(*b, a); // a now masks b alone
    EXPECT_EQ(p->maskOf(menu), nullptr);
    EXPECT_EQ(p->maskOf(*b), a);
    p->setMask(*a, b); // the mask of a mask: b is no longer masked and a no longer a mask
    EXPECT_EQ(p->maskOf(*a), b);
    EXPECT_EQ(p->maskOf(*b), nullptr);
    EXPECT_TRUE(b->isMask);
    EXPECT_FALSE(a->isMask);
}

// hitTest takes its point in the root's coordinates. The shape test takes it through the
// parents' transforms forwards (the original player's way, which the traces of movies that
// move and scale their root show); a point on a fill's outline is outside it; what a mask hides
// is missed, and so is the mask.
TEST(Operations, HitTestPointsOutlinesAndMasks)
{
    auto p = playerFor({showFrame()});
    p->tick();
    DisplayObject &level0 = *p->level(0);
    auto square = [&](DisplayObject &parent, const char *name, int depth, double x0, double y0, double x1, double y1) {
        DisplayObject *c = p->createEmpty(parent, name, depth);
        EXPECT_NE(c, nullptr);
        p->beginFill(*c, red);
        p->moveTo(*c, x0 * 20, y0 * 20);
        p->lineTo(*c, x1 * 20, y0 * 20);
        p->lineTo(*c, x1 * 20, y1 * 20);
        p->lineTo(*c, x0 * 20, y1 * 20);
        p->lineTo(*c, x0 * 20, y0 * 20);
        p->endFill(*c);
        return c;
    };
    DisplayObject *a = square(level0, "a", 1, 20, 20, 60, 60);
    ASSERT_TRUE(a);
    struct Case
    {
        double x, y;
        bool shape, hit;
    };
    auto check = [&](DisplayObject &obj, std::initializer_list<Case> cases, const char *when) {
        for (const Case &c : cases)
            EXPECT_EQ(p->hitTest(obj, c.x * 20, c.y * 20, c.shape), c.hit)
                << when << ": (" << c.x << ", " << c.y << ") shape " << c.shape;
    };
    check(*a, {{20, 20, false, true}, {19, 19, false, false}, {60, 60, false, true}, {20, 20, true, false},
               {21, 21, true, true}, {60, 60, true, false}, {59, 40, true, true}},
          "plain");
    p->setX(level0, 30);
    check(*a, {{25, 25, false, true}, {85, 25, false, false}, {25, 25, true, true}, {85, 25, true, false}},
          "root moved");
    p->setX(level0, 0);
    p->setProperty(level0, Player::Property::XScale, 50);
    check(*a, {{25, 25, false, true}, {41, 25, false, true}, {25, 25, true, false}, {41, 25, true, true}},
          "root scaled");
    p->setProperty(level0, Player::Property::XScale, 100);
    DisplayObject *b = square(*a, "b", 1, 100, 100, 150, 150);
    ASSERT_TRUE(b);
    p->setProperty(*a, Player::Property::Y, 100);
    check(*b, {{101, 201, false, true}, {101, 201, true, false}, {101, 101, true, false}}, "parent moved");
    p->setProperty(*a, Player::Property::Y, 0);

    DisplayObject *m = square(level0, "m", 2, 40, 20, 80, 60);
    ASSERT_TRUE(m);
    p->setMask(*a, m);
    check(*a, {{30, 30, true, false}, {50, 30, true, true}, {30, 30, false, true}}, "masked");
    check(*m, {{50, 30, true, false}, {70, 30, true, false}, {70, 30, false, true}}, "the mask");
}

TEST(Operations, SetMaskOnAClipLayerChangesNothing)
{
    PlaceObject2 layer;
    layer.depth = 2;
    layer.characterId = 11;
    layer.name = "layer";
    layer.clipDepth = 3;
    auto p = playerFor({rectShape(1, red, 0, 0, 10, 10), sprite(11, {place(1, 1), showFrame()}),
                        tag(TagCode::PlaceObject2, layer), placeNamed(3, 11, "under"), showFrame()});
    p->tick();
    DisplayObject &clipLayer = child(*p, *p->level(0), "layer");
    DisplayObject &under = child(*p, *p->level(0), "under");
    p->setMask(clipLayer, &under);
    EXPECT_FALSE(under.isMask) << "what the layer clips stays on show";
    EXPECT_EQ(p->maskOf(clipLayer), nullptr);
    // The other way round a clip layer may serve as a script's mask.
    p->setMask(under, &clipLayer);
    EXPECT_EQ(p->maskOf(under), &clipLayer);
}
