// swfrender --input: the reference set's event lists, fed tick by tick.

#include "inputscript.h"
#include "moviebuilder.h"

#include "player/player.h"

#include <gtest/gtest.h>

using namespace testmovie;

namespace {

// A 20x20 px button at (10, 10): its press and release, and key presses of 'a' and the left
// arrow, each push their own name.
std::unique_ptr<Player> buttonPlayer()
{
    ButtonCondAction press;
    press.condOverUpToOverDown = true;
    press.actions = marker("press");
    ButtonCondAction keyA;
    keyA.condKeyPress = 'a';
    keyA.actions = marker("keyA");
    ButtonCondAction keyLeft;
    keyLeft.condKeyPress = 1;
    keyLeft.actions = marker("keyLeft");
    Movie m = movie({rectShape(1, Rgba{255, 0, 0, 255}, 0, 0, 20, 20),
                     button2(10, {buttonRecord(1, 1, "uoh")}, {press, onRelease(marker("release")), keyA, keyLeft}),
                     place(1, 10, translate(10, 10)), showFrame(), showFrame()});
    return std::make_unique<Player>(std::make_shared<const Movie>(std::move(m)));
}

class Names final : public ScriptHost
{
public:
    void run(Player &, const QueuedActions &q) override
    {
        seen += (seen.empty() ? "" : " ") + markerName(*q.actions);
    }
    std::string seen;
};

// Tab gives the button the focus and its rectangle, the right button takes the rectangle,
// the window losing the keyboard takes the focus.
TEST(InputScript, TabFocusesAndTheWindowTakesTheFocusBack)
{
    InputScript input;
    QString error;
    ASSERT_TRUE(input.parse(R"([
        {"type": "KeyDown", "key": "Tab"}, {"type": "Wait"},
        {"type": "MouseDown", "pos": [0, 0], "btn": "Right"}, {"type": "Wait"},
        {"type": "FocusLost"}, {"type": "Wait"}
    ])", &error)) << error.toStdString();
    auto p = buttonPlayer();
    p->tick();
    input.feed(*p);
    ASSERT_NE(p->focusedObject(), nullptr);
    EXPECT_EQ(p->focusHighlight(), (Rect{Twips{200}, Twips{600}, Twips{200}, Twips{600}}));
    p->tick();
    input.feed(*p);
    EXPECT_FALSE(p->focusHighlight());
    EXPECT_NE(p->focusedObject(), nullptr);
    p->tick();
    input.feed(*p);
    EXPECT_EQ(p->focusedObject(), nullptr);
}

} // namespace

TEST(InputScript, FeedsTheEventsBeforeEachWait)
{
    InputScript input;
    QString error;
    ASSERT_TRUE(input.parse(R"([
        {"type": "Wait"},
        {"type": "MouseMove", "pos": [20, 20]},
        {"type": "MouseDown", "pos": [20, 20], "btn": "Left"},
        {"type": "Wait"},
        {"type": "MouseUp", "pos": [20.0, 20.0], "btn": "Left"},
        {"type": "MouseDown", "pos": [20, 20], "btn": "Right"},
        {"type": "KeyDown", "key": {"Char": "a"}},
        {"type": "TextInput", "codepoint": "a"},
        {"type": "KeyUp", "key": {"Char": "a"}},
        {"type": "KeyDown", "key": {"Named": "ArrowLeft"}},
        {"type": "Wait"}
    ])", &error)) << error.toStdString();
    auto p = buttonPlayer();
    Names host;
    p->setScriptHost(&host);
    input.feed(*p);
    p->tick();
    EXPECT_EQ(host.seen, "");
    input.feed(*p);
    EXPECT_EQ(host.seen, "press");
    EXPECT_TRUE(p->mouseIsDown());
    p->tick();
    input.feed(*p);
    EXPECT_EQ(host.seen, "press release keyA keyLeft") << "a right button does nothing";
    EXPECT_TRUE(input.done());
    input.feed(*p); // nothing left: harmless
}

// A click after the text puts the keyboard in an input field; TextInput types there what its
// key made, and keys alone type nothing.
TEST(InputScript, TextInputTypesIntoTheFocusedField)
{
    DefineEditText field;
    field.characterId = 2;
    field.bounds = Rect{Twips{0}, Twips{2000}, Twips{0}, Twips{400}};
    field.fontHeight = Twips{240};
    field.initialText = "ab";
    Movie m = movie({tag(TagCode::DefineEditText, field), place(1, 2, translate(10, 10)), showFrame(), showFrame()});
    Player p(std::make_shared<const Movie>(std::move(m)));
    InputScript input;
    QString error;
    ASSERT_TRUE(input.parse(R"([
        {"type": "KeyDown", "key": {"Char": "x"}}, {"type": "TextInput", "codepoint": "x"},
        {"type": "Wait"},
        {"type": "MouseDown", "pos": [100, 20], "btn": "Left"}, {"type": "MouseUp", "pos": [100, 20], "btn": "Left"},
        {"type": "KeyDown", "key": {"Char": "c"}}, {"type": "KeyUp", "key": {"Char": "c"}},
        {"type": "KeyDown", "key": {"Char": "c"}}, {"type": "TextInput", "codepoint": "\u00e7"},
        {"type": "Wait"}
    ])", &error)) << error.toStdString();
    p.tick();
    input.feed(p);
    EXPECT_EQ(p.focusedText(), nullptr); // nowhere to type yet
    p.tick();
    input.feed(p);
    ASSERT_NE(p.focusedText(), nullptr);
    EXPECT_EQ(p.focusedText()->text(), u"ab\u00e7");
}

TEST(InputScript, RejectsWhatItCannotRead)
{
    const char *bad[] = {
        "{}",
        "[{\"type\": \"Jump\"}]",
        "[{\"type\": \"MouseMove\", \"pos\": [1]}]",
        "[{\"type\": \"KeyDown\", \"key\": {\"Char\": \"\"}}]",
        "[{\"type\": \"KeyDown\", \"key\": {\"Named\": \"NoSuchKey\"}}]",
        "[{\"type\": \"KeyDown\", \"key\": {\"Numpad\": \"+\"}}]",
        "[{\"type\": \"TextInput\"}]",
        "not json",
    };
    for (const char *json : bad) {
        InputScript input;
        QString error;
        EXPECT_FALSE(input.parse(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty());
    }
}

// Keypad digits have codes of their own; the window losing the keyboard takes a button's focus
// (its coming back is nothing to the movie); the right button only hides the focus rectangle.
TEST(InputScript, ReadsKeypadDigitsTheWindowsFocusAndTheRightButton)
{
    InputScript input;
    QString error;
    ASSERT_TRUE(input.parse(R"([
        {"type": "KeyDown", "key": {"Numpad": "1"}},
        {"type": "FocusLost"},
        {"type": "FocusGained"},
        {"type": "MouseDown", "pos": [5, 5], "btn": "Right"},
        {"type": "MouseUp", "pos": [5, 5], "btn": "Middle"},
        {"type": "KeyUp", "key": {"Numpad": "0"}},
        {"type": "Wait"}
    ])", &error)) << error.toStdString();
    using Type = InputScript::Event::Type;
    ASSERT_EQ(input.events().size(), 5u);
    EXPECT_EQ(input.events()[0].type, Type::KeyDown);
    EXPECT_EQ(input.events()[0].keyCode, 97);
    EXPECT_EQ(input.events()[0].ascii, '1');
    EXPECT_EQ(input.events()[1].type, Type::FocusLost);
    EXPECT_EQ(input.events()[2].type, Type::SecondaryButton);
    EXPECT_EQ(input.events()[3].type, Type::KeyUp);
    EXPECT_EQ(input.events()[3].keyCode, 96);
    EXPECT_EQ(input.events()[4].type, Type::Wait);
}
