// The control buttons of a real course movie, pressed through the player as a student would.
#include "moviearchive.h"

#include "format/actions.h"
#include "format/reader.h"
#include "player/player.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QString courseDir = QStringLiteral(LUMORA_COURSE_DIR);

// Any failure gives a null pointer, which the tests assert on first. The file is read whole before
// the temporary folder disappears at return, and the parsed movie is moved into shared ownership
// for the player.
std::unique_ptr<swf::Player> coursePlayer(const char *name)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("lmr.ext"));
    const auto error = ExtractMovie(courseDir + QStringLiteral("/lmr.dat"), courseDir + QStringLiteral("/lmr1.dat"),
                                    QString::fromLatin1(name), target);
    if (error)
        return nullptr;
    QFile f(target);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = f.readAll();
    swf::ReadResult read =
        swf::readMovie(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!read.ok())
        return nullptr;
    return std::make_unique<swf::Player>(std::make_shared<const swf::Movie>(std::move(read.movie)));
}

// Where the root timeline shows a button whose release actions are exactly `codes`: the
// button's origin (the middle of its hit area) in stage twips.
std::optional<std::pair<double, double>> buttonDoing(const swf::Player &p, std::vector<swf::ActionCode> codes)
{
    // The parsed list includes the closing End record, so it is added here and callers name just
    // the actions they mean.
    codes.push_back(swf::ActionCode::End);
    for (const auto &[depth, obj] : p.root().displayList()) {
        if (!obj.character || obj.character->kind != swf::CharacterKind::Button)
            continue;
        const auto *button = static_cast<const swf::ButtonCharacter *>(obj.character);
        // Exactly one action block is required, and it must be the one for a release over the
        // button, since that is what click() triggers. The cast above is valid because of the
        // check on the kind just before it.
        if (!button->button2 || button->button2->actions.size() != 1
            || !button->button2->actions.front().condOverDownToOverUp)
            continue;
        const auto records = swf::parseActions(button->button2->actions.front().actions);
        if (!records)
            continue;
        std::vector<swf::ActionCode> seen;
        for (const swf::ActionRecord &r : *records)
            seen.push_back(r.code);
        // The whole sequence has to match. Asking for Play alone therefore passes over a scene
        // button, whose actions start with a jump to a label before any Play.
        if (seen == codes)
            return std::pair{obj.matrix.tx, obj.matrix.ty};
    }
    return std::nullopt;
}

// The move comes first so that the pointer is already over the button when it goes down, and the
// release at the same point completes the click.
void click(swf::Player &p, std::pair<double, double> at)
{
    p.mouseMove(at.first, at.second);
    p.mouseDown(at.first, at.second);
    p.mouseUp(at.first, at.second);
}

} // namespace

TEST(CourseButtons, PauseStopsTheLessonAndPlayResumesIt)
{
    auto p = coursePlayer("2100.swf");
    ASSERT_TRUE(p);
    for (int i = 0; i < 30; ++i)
        p->tick();
    // Both places are looked up while the lesson is still running, before the first click changes
    // anything; the assertion below guards the dereferences.
    const auto pause = buttonDoing(*p, {swf::ActionCode::Stop});
    const auto play = buttonDoing(*p, {swf::ActionCode::Play});
    ASSERT_TRUE(pause && play);
    ASSERT_TRUE(p->playing());

    click(*p, *pause);
    EXPECT_FALSE(p->playing());
    EXPECT_TRUE(p->pointerOverButton());
    const int pausedAt = p->currentFrame();
    // 24 ticks are two seconds at 12 frames a second, long enough for a timeline that was still
    // running to move on.
    for (int i = 0; i < 24; ++i)
        p->tick();
    EXPECT_EQ(p->currentFrame(), pausedAt);

    // The pointer leaves the stage so that the second click starts fresh and not from the hover
    // over the pause button.
    p->mouseLeave();
    click(*p, *play);
    EXPECT_TRUE(p->playing());
    p->tick();
    EXPECT_EQ(p->currentFrame(), pausedAt + 1);
}

// The leftmost and rightmost buttons that go to a label: previous and next.
std::pair<std::optional<std::pair<double, double>>, std::optional<std::pair<double, double>>>
sceneButtons(const swf::Player &p)
{
    // Both start empty and the first match fills both, so with a single scene button left and
    // right are equal. With buttons at x = 100, 300 and 200, they end as 100 and 300.
    std::optional<std::pair<double, double>> left, right;
    for (const auto &[depth, obj] : p.root().displayList()) {
        if (!obj.character || obj.character->kind != swf::CharacterKind::Button)
            continue;
        const auto *b = static_cast<const swf::ButtonCharacter *>(obj.character);
        if (!b->button2 || b->button2->actions.empty())
            continue;
        const auto records = swf::parseActions(b->button2->actions.front().actions);
        // Pause and play buttons drop out here, because their first action is not a jump.
        if (!records || records->empty() || records->front().code != swf::ActionCode::GoToLabel)
            continue;
        const std::pair at{obj.matrix.tx, obj.matrix.ty};
        if (!left || at.first < left->first)
            left = at;
        if (!right || at.first > right->first)
            right = at;
    }
    return {left, right};
}

TEST(CourseButtons, NextAndPreviousGoFromSceneToScene)
{
    auto p = coursePlayer("e2101.swf");
    ASSERT_TRUE(p);
    p->tick();
    // Scene labels in order: enunciado, forcas, momentos, ...
    ASSERT_TRUE(p->gotoLabel("forcas", true));
    // The jumps up to here serve to learn the frame numbers the clicks should lead to. The last
    // one returns to the first scene, so that "next" has a known starting point.
    const int forcas = p->currentFrame();
    ASSERT_TRUE(p->gotoLabel("momentos", true));
    const int momentos = p->currentFrame();
    ASSERT_TRUE(p->gotoLabel("enunciado", true));
    const int enunciado = p->currentFrame();
    for (int i = 0; i < 5; ++i)
        p->tick();

    // The buttons are looked up again after each jump, since a scene can show its own buttons with
    // other targets at the same places.
    const auto next = sceneButtons(*p).second;
    ASSERT_TRUE(next);
    click(*p, *next);
    EXPECT_EQ(p->currentFrame(), forcas);
    EXPECT_TRUE(p->playing());
    for (int i = 0; i < 5; ++i)
        p->tick();
    const auto [previous, next2] = sceneButtons(*p);
    // Different positions show that this scene has both a previous and a next button, not one
    // found twice.
    ASSERT_TRUE(previous && next2 && previous != next2);
    click(*p, *next2);
    EXPECT_EQ(p->currentFrame(), momentos);
    p->tick();
    p->mouseLeave();
    const auto back = sceneButtons(*p).first;
    ASSERT_TRUE(back);
    click(*p, *back);
    EXPECT_EQ(p->currentFrame(), forcas);
    p->tick();
    const auto back2 = sceneButtons(*p).first;
    ASSERT_TRUE(back2);
    click(*p, *back2);
    EXPECT_EQ(p->currentFrame(), enunciado);
}
