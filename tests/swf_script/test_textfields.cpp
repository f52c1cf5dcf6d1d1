// Text fields from scripts: the TextField object's properties and methods, createTextField,
// TextFormat, Selection, the field events, and fields bound to variables by path, run by the
// engine over movies made in the test.

#include "moviebuilder.h"
#include "scriptfixture.h"
#include "script/clip.h"
#include "script/object.h"
#include "text/utf.h"

#include <gtest/gtest.h>

using namespace swf;
using namespace swf::script;

namespace {

Tag editText(uint16_t id, const std::string &variable, const std::string &text, bool input)
{
    DefineEditText d;
    d.characterId = id;
    d.bounds = Rect{Twips{0}, Twips{2000}, Twips{0}, Twips{400}};
    d.readOnly = !input;
    d.fontHeight = Twips{240};
    d.variableName = variable;
    if (!text.empty())
        d.initialText = text;
    return testmovie::tag(TagCode::DefineEditText, d);
}

// A version 6 movie: an input field "campo" (variable "v", text "ola") on the root, a clip
// "clip", and a dynamic field "outro" bound to `boundTo`.
std::shared_ptr<Movie> fieldMovie(const std::string &boundTo = "w")
{
    using namespace testmovie;
    return scripttest::movieOf(6, {editText(2, "v", "ola", true), sprite(3, {showFrame()}),
                                   editText(4, boundTo, "", false), placeNamed(1, 2, "campo"),
                                   placeNamed(2, 3, "clip"), placeNamed(3, 4, "outro"), showFrame()});
}

// The movie played one frame, with helpers to reach its fields from C++.
struct FieldStage
{
    explicit FieldStage(std::shared_ptr<Movie> movie) : stage(std::move(movie)) { stage.player->tick(); }
    Engine &e() { return *stage.engine; }
    Player &p() { return *stage.player; }
    Object *root() { return e().rootClip(); }
    Value global(const char *name) { return e().global()->get(e(), name); }
    Value field(const char *name = "campo") { return root()->get(e(), name); }
    Value get(const Value &o, const char *name) { return o.asObject()->get(e(), name); }
    void set(const Value &o, const char *name, const Value &v) { o.asObject()->set(e(), name, v); }
    Value call(const Value &self, const char *method, std::initializer_list<Value> args = {})
    {
        const std::vector<Value> list(args);
        return e().callMethod(self, method, list);
    }
    std::string str(const Value &v) { return toString(e(), v, e().version()); }
    TextField *text(const char *name = "campo")
    {
        for (const Player::FieldPlace &f : p().textFields()) {
            if (f.object->name == name)
                return f.object->text.get();
        }
        return nullptr;
    }
    // A function that records its calls on _root.log: "<name>(<arg names or texts>)".
    Value recorder(const char *name)
    {
        FunctionObject *fn = e().makeNative(name, [](NativeCall &c) {
            Object *log = c.engine.rootClip();
            std::string line = toString(c.engine, c.callee->get(c.engine, "tag"), 6) + "(";
            for (size_t i = 0; i < c.count(); ++i) {
                const Value a = c.arg(i);
                Object *o = a.asObject();
                line += (i ? "," : "") + (o ? toString(c.engine, o->get(c.engine, "_name"), 6) : toString(c.engine, a, 6));
            }
            line += ")";
            const std::string before = toString(c.engine, log->get(c.engine, "log"), 6);
            log->set(c.engine, "log", Value(before == "undefined" || before.empty() ? line : before + " " + line));
            return Value();
        });
        fn->set(e(), "tag", Value(name));
        return Value(static_cast<Object *>(fn));
    }
    std::string log() { return str(root()->get(e(), "log")); }
    scripttest::Stage stage;
};

struct TextFields : ::testing::Test, FieldStage
{
    TextFields() : FieldStage(fieldMovie()) {}
};

TEST_F(TextFields, PropertiesReadAndWrite)
{
    const struct
    {
        const char *property;
        std::optional<Value> write;
        const char *reads;
    } cases[] = {
        {"text", std::nullopt, "ola"},
        {"length", std::nullopt, "3"},
        {"type", std::nullopt, "input"},
        {"variable", std::nullopt, "v"},
        {"maxChars", std::nullopt, "null"},
        {"restrict", std::nullopt, "null"},
        {"maxscroll", std::nullopt, "1"},
        {"autoSize", std::nullopt, "none"},
        {"_name", std::nullopt, "campo"},
        {"text", Value("abcde"), "abcde"},
        {"length", std::nullopt, "5"},
        {"length", Value(1), "5"}, // read-only
        {"type", Value("dynamic"), "dynamic"},
        {"type", Value("bogus"), "dynamic"},
        {"restrict", Value("0-9"), "0-9"},
        {"maxChars", Value(4), "4"},
        {"autoSize", Value(true), "left"},
        {"autoSize", Value("CENTER"), "center"},
        {"border", Value(true), "true"},
        {"borderColor", Value(0x1FF0000), "16711680"},
        {"textColor", Value(0x336699), "3368601"},
        {"_x", Value(12.5), "12.5"},
        {"_alpha", Value(40), "39.84375"}, // kept as the colour transform holds it
        {"autoSize", Value("none"), "none"},
        {"_width", Value(50), "50"},
        {"_parent", std::nullopt, "_level0"},
        {"variable", Value::null(), "null"},
    };
    const Value f = field();
    ASSERT_TRUE(f.isObject());
    EXPECT_EQ(std::string(f.asObject()->className()), "TextField");
    for (const auto &c : cases) {
        if (c.write)
            set(f, c.property, *c.write);
        EXPECT_EQ(str(get(f, c.property)), c.reads) << c.property;
    }
    // What the script set is what the field on the stage has.
    TextField *t = text();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->editable());
    EXPECT_EQ(t->maxChars(), 4);
    EXPECT_EQ(t->textColor(), 0x336699u);
    EXPECT_EQ(t->bounds().width().value, 1000); // 50 pixels: the box, not a scale
    EXPECT_TRUE(t->variable().empty());
}

TEST_F(TextFields, HtmlTextGoesThroughTheMarkup)
{
    const Value f = field();
    set(f, "html", Value(true));
    set(f, "htmlText", Value("<b>n</b>egrito"));
    EXPECT_EQ(str(get(f, "text")), "negrito");
    EXPECT_TRUE(text()->formatted().formatAt(0).bold);
    EXPECT_FALSE(text()->formatted().formatAt(1).bold);
    // Without html, htmlText is taken as it is written.
    set(f, "html", Value(false));
    set(f, "htmlText", Value("<b>x</b>"));
    EXPECT_EQ(str(get(f, "text")), "<b>x</b>");
}

TEST_F(TextFields, ScrollFollowsTheLines)
{
    const Value f = field();
    set(f, "multiline", Value(true));
    set(f, "text", Value("1\r2\r3\r4\r5\r6\r7\r8"));
    const double maxscroll = std::stod(str(get(f, "maxscroll")));
    EXPECT_GT(maxscroll, 1);
    set(f, "scroll", Value(maxscroll + 10));
    EXPECT_EQ(str(get(f, "scroll")), str(get(f, "maxscroll")));
    set(f, "scroll", Value(0));
    EXPECT_EQ(str(get(f, "scroll")), "1");
}

TEST_F(TextFields, FormatsGoInAndComeOut)
{
    const Value fmt = e().construct(global("TextFormat").asObject(), std::vector<Value>{Value("Arial"), Value(20)});
    EXPECT_EQ(str(get(fmt, "font")), "Arial");
    EXPECT_EQ(str(get(fmt, "bold")), "null");
    set(fmt, "bold", Value(true));
    const Value f = field();
    call(f, "setTextFormat", {Value(1), Value(3), fmt});
    const Value whole = call(f, "getTextFormat");
    EXPECT_EQ(str(get(whole, "bold")), "null"); // mixed over the text
    const Value tail = call(f, "getTextFormat", {Value(1), Value(3)});
    EXPECT_EQ(str(get(tail, "bold")), "true");
    EXPECT_EQ(str(get(tail, "size")), "20");
    EXPECT_EQ(str(get(tail, "font")), "Arial");
    EXPECT_EQ(str(get(call(f, "getTextFormat", {Value(0)}), "bold")), "false");
    EXPECT_EQ(text()->formatted().formatAt(2).size, 400);
    // The new-text format is what typing and replaceSel use.
    const Value italic = e().construct(global("TextFormat").asObject(), {});
    set(italic, "italic", Value(true));
    call(f, "setNewTextFormat", {italic});
    EXPECT_EQ(str(get(call(f, "getNewTextFormat"), "italic")), "true");
    call(global("Selection"), "setFocus", {f});
    call(global("Selection"), "setSelection", {Value(3), Value(3)});
    call(f, "replaceSel", {Value("!")});
    EXPECT_EQ(str(get(f, "text")), "ola!");
    EXPECT_TRUE(text()->formatted().formatAt(3).italic);
    EXPECT_FALSE(text()->formatted().formatAt(2).italic);
}

TEST_F(TextFields, TextExtentGrowsWithTheText)
{
    const Value fmt = e().construct(global("TextFormat").asObject(), std::vector<Value>{Value("_sans"), Value(12)});
    const Value a = call(fmt, "getTextExtent", {Value("mmm")});
    const Value b = call(fmt, "getTextExtent", {Value("mmmmmm")});
    set(fmt, "size", Value(24));
    const Value c = call(fmt, "getTextExtent", {Value("mmm")});
    const double wa = std::stod(str(get(a, "width"))), wb = std::stod(str(get(b, "width"))), wc = std::stod(str(get(c, "width")));
    EXPECT_GT(wa, 0);
    EXPECT_NEAR(wb, 2 * wa, 1.5);
    EXPECT_NEAR(wc, 2 * wa, 1.5);
    EXPECT_GT(std::stod(str(get(c, "height"))), std::stod(str(get(a, "height"))));
}

TEST_F(TextFields, CreateAndRemoveTextField)
{
    const Value clip = root()->get(e(), "clip");
    call(clip, "createTextField", {Value("novo"), Value(5), Value(10), Value(20), Value(100), Value(30)});
    const Value f = get(clip, "novo");
    ASSERT_TRUE(f.isObject());
    EXPECT_EQ(str(get(f, "_x")), "10");
    EXPECT_EQ(str(get(f, "_y")), "20");
    EXPECT_EQ(str(get(f, "_width")), "100");
    EXPECT_EQ(str(get(f, "type")), "dynamic");
    EXPECT_EQ(str(get(f, "text")), "");
    EXPECT_EQ(str(call(f, "getDepth")), "5");
    EXPECT_EQ(str(get(call(f, "getTextFormat"), "font")), "Times New Roman");
    EXPECT_EQ(str(get(call(f, "getTextFormat"), "size")), "12");
    set(f, "text", Value("abc"));
    EXPECT_EQ(p().textFields().size(), 3u);
    EXPECT_EQ(str(get(f, "_parent")), "_level0.clip");
    // What a script hangs on it stays: one object per field.
    set(f, "marca", Value(7));
    EXPECT_EQ(str(get(get(clip, "novo"), "marca")), "7");
    call(f, "removeTextField");
    EXPECT_EQ(p().textFields().size(), 2u);
    EXPECT_TRUE(get(clip, "novo").isUndefined());
    EXPECT_TRUE(get(f, "text").isUndefined());
}

TEST_F(TextFields, SelectionFocusesFieldsAndSelects)
{
    const Value selection = global("Selection");
    EXPECT_EQ(str(call(selection, "getFocus")), "null");
    EXPECT_EQ(str(call(selection, "getBeginIndex")), "-1");
    EXPECT_EQ(str(call(selection, "setFocus", {Value("campo")})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "_level0.campo");
    EXPECT_EQ(str(call(selection, "getEndIndex")), "3"); // focus selects the whole text
    call(selection, "setSelection", {Value(1), Value(2)});
    EXPECT_EQ(str(call(selection, "getBeginIndex")), "1");
    EXPECT_EQ(str(call(selection, "getEndIndex")), "2");
    EXPECT_EQ(str(call(selection, "getCaretIndex")), "2");
    EXPECT_EQ(utf16ToUtf8(p().selectedText()), "l");
    EXPECT_EQ(str(call(selection, "setFocus", {Value("clip")})), "false"); // not a field
    EXPECT_EQ(str(call(selection, "setFocus", {field("outro")})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "_level0.outro");
    EXPECT_EQ(str(call(selection, "setFocus", {Value::null()})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "null");
}

TEST_F(TextFields, EventsReachTheFieldAndItsListeners)
{
    const Value campo = field(), outro = field("outro");
    set(campo, "onChanged", recorder("changed"));
    set(campo, "onSetFocus", recorder("setFocus"));
    set(campo, "onKillFocus", recorder("killFocus"));
    set(outro, "onSetFocus", recorder("outroSetFocus"));
    const Value listener(e().makeObject());
    set(listener, "onChanged", recorder("heard"));
    set(listener, "onSetFocus", recorder("selection"));
    call(campo, "addListener", {listener});
    call(global("Selection"), "addListener", {listener});

    ASSERT_TRUE(p().setFocus(p().textFields()[0].object));
    EXPECT_EQ(log(), "setFocus(null) selection(null,campo)");
    root()->set(e(), "log", Value(""));
    ASSERT_TRUE(p().typeText(u"x"));
    EXPECT_EQ(log(), "changed(campo) heard(campo)");
    EXPECT_EQ(str(root()->get(e(), "v")), "x"); // the variable before the handlers
    root()->set(e(), "log", Value(""));
    // Keys that move the caret change nothing.
    p().editKey(EditKey::Left, false);
    EXPECT_EQ(log(), "");
    call(global("Selection"), "setFocus", {outro});
    EXPECT_EQ(log(), "killFocus(outro) outroSetFocus(campo) selection(campo,outro)");
    root()->set(e(), "log", Value(""));
    call(campo, "removeListener", {listener});
    call(global("Selection"), "setFocus", {campo});
    p().typeText(u"y");
    EXPECT_EQ(log(), "setFocus(outro) selection(outro,campo) changed(campo)");
}

TEST_F(TextFields, ScrollerIsReportedWhenTheLimitsMove)
{
    const Value f = field();
    set(f, "onScroller", recorder("scroller"));
    set(f, "multiline", Value(true));
    p().tick();
    EXPECT_EQ(log(), "");
    set(f, "text", Value("1\r2\r3\r4\r5\r6\r7\r8"));
    p().tick();
    EXPECT_EQ(log(), "scroller(campo)");
    p().tick();
    EXPECT_EQ(log(), "scroller(campo)"); // once
}

struct BoundCase
{
    const char *variable;
    const char *script; // where the value is put: "root", "clip" or "obj"
    const char *name;   // and under what name
};

class BoundFields : public ::testing::TestWithParam<BoundCase>
{
};

// A field bound by path shows the variable a script sets and typing sets that variable.
TEST_P(BoundFields, FollowTheirVariable)
{
    const BoundCase &c = GetParam();
    FieldStage t(fieldMovie(c.variable));
    Engine &e = t.e();
    Object *holder = std::string(c.script) == "root"   ? t.root()
                     : std::string(c.script) == "clip" ? t.root()->get(e, "clip").asObject()
                                                       : e.makeObject();
    ASSERT_TRUE(holder);
    if (std::string(c.script) == "obj")
        t.root()->set(e, "obj", Value(holder));
    holder->set(e, c.name, Value("valor"));
    t.p().tick();
    ASSERT_TRUE(t.text("outro"));
    EXPECT_EQ(utf16ToUtf8(t.text("outro")->text()), "valor");
    // Typing into it (a dynamic field takes the keyboard only by script: make it input).
    t.set(t.field("outro"), "type", Value("input"));
    ASSERT_TRUE(t.p().setFocus(t.p().textFields()[1].object));
    ASSERT_TRUE(t.p().typeText(u"ação"));
    EXPECT_EQ(t.str(holder->get(e, c.name)), "ação");
    // A value the script leaves alone does not undo what was typed.
    t.p().tick();
    EXPECT_EQ(utf16ToUtf8(t.text("outro")->text()), "ação");
}

INSTANTIATE_TEST_SUITE_P(Paths, BoundFields,
                         ::testing::Values(BoundCase{"w", "root", "w"}, BoundCase{"_root.w", "root", "w"},
                                           BoundCase{"clip.w", "clip", "w"}, BoundCase{"_level0.clip.w", "clip", "w"},
                                           BoundCase{"/clip:w", "clip", "w"}, BoundCase{"obj.w", "obj", "w"}));

TEST(TextFieldVersions, CreateTextFieldCameWithVersion6)
{
    for (const uint8_t version : {uint8_t(5), uint8_t(6)}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        Object *proto = e.global()->get(e, "MovieClip").asObject()->get(e, "prototype").asObject();
        const Value fn = proto->get(e, "createTextField");
        EXPECT_EQ(fn.asObject() != nullptr, version >= 6) << int(version);
        EXPECT_TRUE(e.global()->get(e, "TextFormat").isObject());
        EXPECT_TRUE(e.global()->get(e, "Selection").isObject());
    }
}

} // namespace
