// The typed-answer exercise of the proposed exercises (0000.swf), answered as a student would:
// the answers typed into its fields, the check button pressed, its script run by the engine.
#include "moviearchive.h"

#include "format/reader.h"
#include "player/player.h"
#include "script/engine.h"
#include "text/utf.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString courseDir = QStringLiteral(LUMORA_COURSE_DIR);

// The engine is built on the player it is given, so the member order matters: members are
// destroyed from last to first, and the engine goes while the player still exists. Moving the
// struct leaves the player at the same address.
struct Exercise
{
    std::unique_ptr<swf::Player> player;
    std::unique_ptr<swf::script::Engine> engine;
};

// On any failure the struct comes back with both pointers null, and the tests assert on the player
// before using it.
Exercise openExercise()
{
    Exercise e;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("lmr.ext"));
    if (ExtractMovie(courseDir + QStringLiteral("/lmr.dat"), courseDir + QStringLiteral("/lmr1.dat"),
                     QStringLiteral("0000.swf"), target))
        return e;
    QFile f(target);
    if (!f.open(QIODevice::ReadOnly))
        return e;
    const QByteArray bytes = f.readAll();
    swf::ReadResult read =
        swf::readMovie(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!read.ok())
        return e;
    e.player = std::make_unique<swf::Player>(std::make_shared<const swf::Movie>(std::move(read.movie)));
    // The engine has to exist before the first tick, so that it is there for the scripts of the
    // first frame.
    e.engine = std::make_unique<swf::script::Engine>(*e.player);
    e.player->tick();
    return e;
}

// frameOfLabel counts from 0 and currentFrame from 1, hence the added one.
int frameOf(const swf::Player &p, const char *label)
{
    return p.root().def().frameOfLabel(label) + 1;
}

// The lookup goes by the variable a field is bound to. The pointer belongs to the player's current
// display list, so it is fetched anew after a change of scene instead of being kept.
swf::DisplayObject *fieldFor(swf::Player &p, const std::string &variable)
{
    for (const auto &place : p.textFields()) {
        if (place.object->text->variable() == variable)
            return place.object;
    }
    return nullptr;
}

// A failed ASSERT leaves just this helper; the calling test carries on and will most likely fail
// at its frame comparison too.
void answer(swf::Player &p, const std::string &variable, const char *utf8)
{
    swf::DisplayObject *field = fieldFor(p, variable);
    ASSERT_NE(field, nullptr) << variable;
    EXPECT_TRUE(field->text->editable());
    // typeText names no field and sends its text to the one with the focus, so the focus must be
    // set first.
    ASSERT_TRUE(p.setFocus(field));
    p.typeText(swf::utf8ToUtf16(utf8));
}

// The "Verificar" button: its middle, stage twips (placed at 480, 250; 120 by 32 pixels).
void pressCheck(swf::Player &p)
{
    // The middle is 480 + 120 / 2 = 540 across and 250 + 32 / 2 = 266 down, in pixels; times 20
    // that is 10800 and 5320 twips.
    p.mouseMove(540 * 20, 266 * 20);
    p.mouseDown(540 * 20, 266 * 20);
    p.mouseUp(540 * 20, 266 * 20);
}

struct Case
{
    const char *peso;
    const char *normal;
    const char *scene;
};

class TypedExercise : public testing::TestWithParam<Case>
{
};

TEST_P(TypedExercise, TheCheckGoesToTheRightMessage)
{
    Exercise e = openExercise();
    ASSERT_TRUE(e.player);
    swf::Player &p = *e.player;
    ASSERT_TRUE(p.gotoLabel("pratique", true));
    // Two ticks would carry a running timeline past the labelled frame, so finding it still there
    // shows that the scene holds.
    p.tick();
    p.tick();
    EXPECT_EQ(p.currentFrame(), frameOf(p, "pratique")); // the scene waits for the answers
    answer(p, "peso", GetParam().peso);
    answer(p, "normal", GetParam().normal);
    pressCheck(p);
    p.tick();
    EXPECT_EQ(p.currentFrame(), frameOf(p, GetParam().scene)) << GetParam().peso << " / " << GetParam().normal;
}

// The right answers are accepted with a decimal comma or point and with the unit, spaced or not.
// Wrong rows cover one wrong value, one empty field, both empty, and digits misplaced between the
// fields: "500" and "5".
INSTANTIATE_TEST_SUITE_P(Answers, TypedExercise, testing::Values(
    Case{"50", "50", "certo"},
    Case{"50,0", "50 N", "certo"},
    Case{"50.0", "50N", "certo"},
    Case{"49", "50", "errado"},
    Case{"50", "", "errado"},
    Case{"", "", "errado"},
    Case{"500", "5", "errado"}));

TEST(TypedExerciseAgain, TryingAgainKeepsWhatWasTyped)
{
    Exercise e = openExercise();
    ASSERT_TRUE(e.player);
    swf::Player &p = *e.player;
    ASSERT_TRUE(p.gotoLabel("pratique", true));
    p.tick();
    answer(p, "peso", "50");
    answer(p, "normal", "40");
    pressCheck(p);
    p.tick();
    ASSERT_EQ(p.currentFrame(), frameOf(p, "errado"));
    // "Tentar de novo" sits where "Verificar" did.
    pressCheck(p);
    p.tick();
    p.tick();
    ASSERT_EQ(p.currentFrame(), frameOf(p, "pratique"));
    // The new fields show the variables' values.
    EXPECT_EQ(swf::utf16ToUtf8(fieldFor(p, "peso")->text->text()), "50");
    EXPECT_EQ(swf::utf16ToUtf8(fieldFor(p, "normal")->text->text()), "40");
    // The new text has to replace the 40 that the field came back with. Were it added at the end,
    // the field would hold "4050" and the check would lead to "errado" again.
    answer(p, "normal", "50");
    pressCheck(p);
    p.tick();
    EXPECT_EQ(p.currentFrame(), frameOf(p, "certo"));
}

} // namespace
