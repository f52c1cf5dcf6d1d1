// Text fields from scripts: the TextField object's properties and methods, createTextField,
// TextFormat, Selection, the field events, and fields bound to variables by path, run by the
// engine over movies made in the test.

#include "actionasm.h"
#include "moviebuilder.h"
#include "scriptfixture.h"
#include "script/clip.h"
#include "script/object.h"
#include "script/textfieldclass.h"
#include "player/keycodes.h"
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

// A TextFormat's properties are getters and setters on its prototype that keep what a script
// sets in the property's own kind, each case on the format the cases before it left.
TEST_F(TextFields, FormatPropertiesConvertWhatIsSet)
{
    const struct
    {
        const char *property;
        Value write;
        const char *reads;
    } cases[] = {
        {"bold", Value(true), "true"},
        {"bold", Value("text"), "false"}, // as `if` takes it: before version 7, text by its number
        {"bold", Value("1"), "true"},
        {"bold", Value(0), "false"},
        {"bold", Value::null(), "null"},
        {"bold", Value(true), "true"},
        {"bold", Value(), "null"},
        {"leftMargin", Value(10), "10"},
        {"leftMargin", Value(-10), "0"}, // never negative
        {"leftMargin", Value("text"), "0"}, // no number: 0
        {"leftMargin", Value(7.9), "7"}, // whole
        {"leftMargin", Value(), "null"},
        {"leading", Value("12"), "12"},
        {"size", Value(-10), "-10"}, // a size may be negative
        {"size", Value("text"), "0"},
        {"size", Value::null(), "null"},
        {"color", Value(0xff00), "65280"},
        {"font", Value(5), "5"},
        {"url", Value(), "null"},
        {"align", Value("hi"), "null"}, // an alignment it does not know changes nothing
        {"align", Value("Left"), "left"},
        {"align", Value("righto"), "left"},
        {"align", Value("CENTER"), "center"},
        {"align", Value::null(), "center"},
        {"align", Value(), "center"},
        {"display", Value("inline"), "inline"},
        {"display", Value("x"), "inline"},
    };
    const Value fmt = e().construct(global("TextFormat").asObject(), {});
    ASSERT_TRUE(fmt.isObject());
    EXPECT_EQ(str(get(fmt, "display")), "block");
    for (const auto &c : cases) {
        set(fmt, c.property, c.write);
        EXPECT_EQ(str(get(fmt, c.property)), c.reads) << c.property << " set to " << str(c.write);
    }
    // The properties are the prototype's; getTextExtent is each format's own.
    Object *proto = global("TextFormat").asObject()->get(e(), "prototype").asObject();
    ASSERT_TRUE(proto);
    for (const char *name : {"font", "size", "align", "tabStops", "display", "getTextExtent"})
        EXPECT_EQ(proto->findOwn(name) != nullptr, std::string_view(name) != "getTextExtent") << name;
    EXPECT_FALSE(fmt.asObject()->findOwn("bold"));
    EXPECT_TRUE(fmt.asObject()->findOwn("getTextExtent"));
    // The constructor's arguments go through the same setters.
    const Value made = e().construct(global("TextFormat").asObject(),
                                     std::vector<Value>{Value("f"), Value(2), Value(30), Value(true), Value(false),
                                                        Value(true), Value("u"), Value("t"), Value("cEnter"), Value("23")});
    EXPECT_EQ(str(get(made, "align")), "center");
    EXPECT_EQ(std::string(typeOf(get(made, "leftMargin"))), "number");
    EXPECT_EQ(str(get(made, "leftMargin")), "23");
    // Tab stops are copied as numbers: the array set stays as it was.
    const Value stops(e().makeArray(std::vector<Value>{Value("6"), Value(7.5)}));
    set(fmt, "tabStops", stops);
    EXPECT_EQ(str(get(fmt, "tabStops")), "6,7");
    EXPECT_EQ(str(get(get(fmt, "tabStops"), "0")), "6");
    EXPECT_EQ(std::string(typeOf(get(stops, "0"))), "string");
    EXPECT_EQ(typeOf(get(get(fmt, "tabStops"), "0")), std::string("number"));
}

// Text set on a field whose variable is read-only stays in the field; the variable keeps its
// value, and the field follows it again once it changes.
TEST_F(TextFields, ReadOnlyVariableLeavesTheFieldItsText)
{
    const Value f = field();
    EXPECT_EQ(str(get(f, "text")), "ola");
    root()->defineOwn("v", Value("fixo"), PropFlags::ReadOnly);
    EXPECT_EQ(str(get(f, "text")), "fixo");
    set(f, "text", Value("novo"));
    EXPECT_EQ(str(root()->get(e(), "v")), "fixo");
    EXPECT_EQ(str(get(f, "text")), "novo");
    p().tick();
    EXPECT_EQ(str(get(f, "text")), "novo");
    root()->defineOwn("v", Value("outro"), 0);
    EXPECT_EQ(str(get(f, "text")), "outro");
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

// createTextField takes whole pixels, cut toward zero, with 0 for what is no number; a negative
// size is the box stretched the other way. Version 8 files get the field back.
TEST(ScriptMadeFields, CreateTextFieldArgumentsAndResult)
{
    const struct
    {
        Value x, w;
        const char *wantX, *wantW;
    } cases[] = {
        {Value(2.1), Value(3.94), "2", "3"},
        {Value(-2.9), Value(-2.9), "-2", "2"},
        {Value("-2"), Value("7"), "-2", "7"},
        {Value("text"), Value(true), "0", "1"},
        {Value(0.0 / 0.0), Value(1.0 / 0.0), "0", "0"},
    };
    for (const uint8_t version : {uint8_t(6), uint8_t(8)}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        const Value root(static_cast<Object *>(e.rootClip()));
        int depth = 0;
        for (const auto &c : cases) {
            const std::string name = "f" + std::to_string(depth);
            const std::vector<Value> args{Value(name), Value(depth++), c.x, c.x, c.w, c.w};
            const Value made = e.callMethod(root, "createTextField", args);
            const Value f = e.rootClip()->get(e, name);
            ASSERT_TRUE(f.isObject()) << name;
            if (version >= 8)
                EXPECT_EQ(made.asObject(), f.asObject()) << name;
            else
                EXPECT_TRUE(made.isUndefined()) << name;
            for (const char *prop : {"_x", "_y"})
                EXPECT_EQ(toString(e, f.asObject()->get(e, prop), version), c.wantX) << name << prop;
            for (const char *prop : {"_width", "_height"})
                EXPECT_EQ(toString(e, f.asObject()->get(e, prop), version), c.wantW) << name << prop;
        }
    }
}

// setMask takes a text field as the mask: the field stops showing and masks the clip.
TEST_F(TextFields, ATextFieldMasksAClip)
{
    const Value clip = root()->get(e(), "clip");
    EXPECT_EQ(str(call(clip, "setMask", {field()})), "true");
    const DisplayObject *mask = p().maskOf(*p().childByName(*p().level(0), "clip"));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->text.get(), text());
    EXPECT_TRUE(mask->isMask);
    call(clip, "setMask", {Value::null()});
    EXPECT_EQ(p().maskOf(*p().childByName(*p().level(0), "clip")), nullptr);
}

// Sizes set by a script are cut to whole twips as positions are.
TEST_F(TextFields, SizeSetInPixelsIsCutToTwips)
{
    const Value f = field();
    set(f, "_height", Value(3.94));
    set(f, "_width", Value(2.16));
    EXPECT_EQ(str(get(f, "_height")), "3.9");
    EXPECT_EQ(str(get(f, "_width")), "2.15");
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
    // Only both ends, no more and no fewer, make a selection.
    call(selection, "setSelection", {Value(0)});
    call(selection, "setSelection", {Value(0), Value(3), Value(3)});
    EXPECT_EQ(str(call(selection, "getBeginIndex")), "1");
    EXPECT_EQ(str(call(selection, "getEndIndex")), "2");
    EXPECT_EQ(str(call(selection, "setFocus", {Value("nada")})), "false"); // nothing there
    EXPECT_EQ(str(call(selection, "setFocus")), "false");                  // no request
    EXPECT_EQ(str(call(selection, "setFocus", {Value(), Value(5)})), "false");
    EXPECT_EQ(str(call(selection, "setFocus", {root()->get(e(), "_root")})), "false"); // a level
    // A clip only once it asks for the focus; hidden, it gives it up.
    EXPECT_EQ(str(call(selection, "setFocus", {Value("clip")})), "false");
    EXPECT_EQ(str(call(selection, "getFocus")), "_level0.campo");
    set(field("clip"), "focusEnabled", Value(true));
    EXPECT_EQ(str(call(selection, "setFocus", {Value("clip")})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "_level0.clip");
    EXPECT_EQ(p().focusedText(), nullptr);
    EXPECT_EQ(str(call(selection, "getBeginIndex")), "-1");
    set(field("clip"), "_visible", Value(false));
    EXPECT_EQ(str(call(selection, "getFocus")), "null");
    EXPECT_EQ(str(call(selection, "setFocus", {field("clip")})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "_level0.clip");
    EXPECT_EQ(str(call(selection, "setFocus", {field("outro")})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "_level0.outro");
    EXPECT_EQ(str(call(selection, "setFocus", {Value::null()})), "true");
    EXPECT_EQ(str(call(selection, "getFocus")), "null");
}

// A key's text goes into the focused field after Key's listeners have heard the key: they read
// the text as it was; the field's own onChanged follows.
TEST_F(TextFields, KeyListenersHearTheKeyBeforeItsTextGoesIn)
{
    const Value campo = field();
    set(campo, "onChanged", recorder("changed"));
    FunctionObject *reads = e().makeNative("onKeyDown", [](NativeCall &c) {
        Object *root = c.engine.rootClip();
        const Value text = root->get(c.engine, "campo").asObject()->get(c.engine, "text");
        root->set(c.engine, "log", Value("key(" + toString(c.engine, text, 6) + ")"));
        return Value();
    });
    const Value listener(e().makeObject());
    set(listener, "onKeyDown", Value(static_cast<Object *>(reads)));
    call(global("Key"), "addListener", {listener});
    ASSERT_TRUE(p().setFocus(p().textFields()[0].object));
    call(global("Selection"), "setSelection", {Value(3), Value(3)});
    root()->set(e(), "log", Value(""));
    p().keyDown(88, 'x', u"x");
    EXPECT_EQ(log(), "key(ola) changed(campo)");
    EXPECT_EQ(str(get(campo, "text")), "olax");
    // A key that types nothing leaves the field alone.
    root()->set(e(), "log", Value(""));
    p().keyDown(16, 0);
    EXPECT_EQ(log(), "key(olax)");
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

// A stage to Tab through (pixels): a button "k" at (10, 10), a clip "a" at (100, 10) with no
// button events, a clip "b" at (10, 60) with a press event, an input field "campo" at
// (60, 100), and a clip "box" at (10, 150) holding "inner", which has a press event. Each is
// 20 x 20 (the field 100 x 20). Pressing "k" or "b" sets _root.pressed.
std::shared_ptr<Movie> tabMovie(uint8_t version)
{
    using namespace testmovie;
    const std::vector<uint8_t> pressK = scripttest::Asm().str("pressed").str("k").op(ActionCode::SetVariable).op(ActionCode::End).bytes();
    const std::vector<uint8_t> pressB = scripttest::Asm().str("_root.pressed").str("b").op(ActionCode::SetVariable).op(ActionCode::End).bytes();
    const ClipActions press = clipEvents({{ClipEvent::Press, pressB}});
    return scripttest::movieOf(
        version, {rectShape(10, Rgba{255, 102, 204, 255}, 0, 0, 20, 20), sprite(11, {place(1, 10), showFrame()}),
                  button2(12, {buttonRecord(10, 1, "uodh")}, {onRelease(pressK)}), editText(13, "", "x", true),
                  sprite(14, {placeNamed(1, 11, "inner", std::nullopt, clipEvents({{ClipEvent::Press, {0x00}}})), showFrame()}),
                  placeNamed(1, 11, "a", translate(100, 10)), placeNamed(2, 11, "b", translate(10, 60), press),
                  placeNamed(3, 12, "k", translate(10, 10)), placeNamed(4, 13, "campo", translate(60, 100)),
                  placeNamed(5, 14, "box", translate(10, 150)), showFrame()});
}

struct TabCase
{
    const char *name;
    std::vector<std::pair<const char *, const char *>> settings; // clip path, "prop=value"
    const char *forward;   // names focused by Tab after Tab from nothing
    const char *backward;  // and by Shift+Tab from nothing
};

class TabOrder : public ::testing::TestWithParam<TabCase>
{
};

// Which objects Tab goes through, and in what order.
TEST_P(TabOrder, FollowsPositionOrTheScriptsSay)
{
    const TabCase &c = GetParam();
    FieldStage t(tabMovie(6));
    for (const auto &[path, setting] : c.settings) {
        Value target(static_cast<Object *>(t.root()));
        for (std::string rest = path; !rest.empty();) {
            const size_t dot = rest.find('.');
            target = t.get(target, rest.substr(0, dot).c_str());
            rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        }
        ASSERT_TRUE(target.isObject()) << path;
        const std::string s = setting;
        const std::string prop = s.substr(0, s.find('=')), value = s.substr(s.find('=') + 1);
        t.set(target, prop.c_str(), value == "true" ? Value(true) : value == "false" ? Value(false) : Value(std::stod(value)));
    }
    auto walk = [&](bool backwards) {
        t.p().setFocus(nullptr);
        std::string seen;
        for (int i = 0; i < 5; ++i) {
            if (!t.p().tabFocus(backwards))
                return seen + "(none)";
            seen += (seen.empty() ? "" : " ") + t.p().focusedObject()->name;
        }
        return seen;
    };
    EXPECT_EQ(walk(false), c.forward);
    EXPECT_EQ(walk(true), c.backward);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabOrder,
    ::testing::Values(
        TabCase{"ByPosition", {}, "k b campo inner k", "inner campo b k inner"},
        TabCase{"TabEnabledTakesAClipIn", {{"a", "tabEnabled=true"}}, "k a b campo inner", "inner campo b a k"},
        TabCase{"TabEnabledFalseLeavesOut", {{"b", "tabEnabled=false"}, {"campo", "tabEnabled=false"}}, "k inner k inner k",
                "inner k inner k inner"},
        TabCase{"TabChildrenFalseHidesWhatAClipHolds", {{"box", "tabChildren=false"}}, "k b campo k b", "campo b k campo b"},
        TabCase{"TabIndexOrdersAndLeavesTheRestOut", {{"campo", "tabIndex=1"}, {"a", "tabIndex=2"}, {"box.inner", "tabIndex=0"}},
                "inner campo a inner campo", "a campo inner a campo"},
        TabCase{"InvisibleIsSkipped", {{"b", "_visible=false"}, {"box", "_visible=false"}}, "k campo k campo k",
                "campo k campo k campo"}),
    [](const ::testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

// Rect in pixels.
Rect px(int x0, int y0, int x1, int y1) { return Rect{Twips{x0 * 20}, Twips{x1 * 20}, Twips{y0 * 20}, Twips{y1 * 20}}; }

// The focus rectangle: around a button or clip Tab reached, never a field; a clip's own
// _focusrect (version 6) over the movie's; the mouse takes it away.
TEST(FocusRectangle, ShowsAroundWhatTabReached)
{
    FieldStage t(tabMovie(6));
    Player &p = t.p();
    EXPECT_FALSE(p.focusHighlight());
    ASSERT_TRUE(p.tabFocus(false)); // k
    ASSERT_TRUE(p.focusHighlight());
    EXPECT_EQ(*p.focusHighlight(), px(10, 10, 30, 30));
    ASSERT_TRUE(p.tabFocus(false)); // b
    EXPECT_EQ(*p.focusHighlight(), px(10, 60, 30, 80));
    ASSERT_TRUE(p.tabFocus(false)); // campo: the caret shows instead
    EXPECT_EQ(p.focusedObject()->name, "campo");
    EXPECT_FALSE(p.focusHighlight());
    ASSERT_TRUE(p.tabFocus(true)); // b again
    p.mouseMove(300, 300);
    EXPECT_FALSE(p.focusHighlight()) << "the mouse was used";
    EXPECT_EQ(p.focusedObject()->name, "b") << "the focus stays";

    // The clip's own setting, else the movie's; null gives it back to the movie's.
    const Value b = t.field("b");
    t.set(b, "_focusrect", Value(false));
    EXPECT_EQ(t.str(t.get(b, "_focusrect")), "false");
    p.setFocus(nullptr);
    p.tabFocus(false); // k
    EXPECT_TRUE(p.focusHighlight());
    p.tabFocus(false); // b
    EXPECT_FALSE(p.focusHighlight());
    t.set(Value(static_cast<Object *>(t.root())), "_focusrect", Value(false));
    t.set(b, "_focusrect", Value::null());
    EXPECT_EQ(t.str(t.get(b, "_focusrect")), "null");
    p.tabFocus(true); // k, by the movie's: none
    EXPECT_FALSE(p.focusHighlight());
    t.set(b, "_focusrect", Value(true));
    p.tabFocus(false);
    EXPECT_TRUE(p.focusHighlight());
    // Decided as the focus comes: a later change waits for the next.
    t.set(b, "_focusrect", Value(false));
    EXPECT_TRUE(p.focusHighlight());
    // A focused object that goes takes the rectangle with it.
    t.call(b, "swapDepths", {Value(100)}); // to a depth scripts may empty
    t.call(b, "removeMovieClip");
    EXPECT_FALSE(p.focusHighlight());
    EXPECT_EQ(p.focusedObject(), nullptr);
}

// Before version 6 every clip's _focusrect is the movie's one setting, which undefined and
// null leave as it is.
TEST(FocusRectangle, Version5ClipsShareTheMoviesSetting)
{
    FieldStage t(tabMovie(5));
    const Value b = t.field("b"), root(static_cast<Object *>(t.root()));
    t.set(b, "_focusrect", Value(false));
    EXPECT_EQ(t.str(t.get(root, "_focusrect")), "0");
    t.set(b, "_focusrect", Value::null());
    t.set(b, "_focusrect", Value());
    EXPECT_EQ(t.str(t.get(b, "_focusrect")), "0");
    t.p().tabFocus(false);
    EXPECT_FALSE(t.p().focusHighlight());
    t.set(root, "_focusrect", Value(8));
    EXPECT_EQ(t.str(t.get(b, "_focusrect")), "1");
    t.p().tabFocus(false);
    EXPECT_TRUE(t.p().focusHighlight());
}

// Enter or Space on a focused button or clip presses it; on a field they type.
TEST(FocusRectangle, EnterAndSpacePressWhatHasTheFocus)
{
    FieldStage t(tabMovie(6));
    Player &p = t.p();
    const Value root(static_cast<Object *>(t.root()));
    p.tabFocus(false); // k
    p.keyDown(keys::Enter, 13);
    p.keyUp(keys::Enter, 13);
    EXPECT_EQ(t.str(t.get(root, "pressed")), "k");
    p.tabFocus(false); // b
    p.keyDown(keys::Space, ' ');
    EXPECT_EQ(t.str(t.get(root, "pressed")), "b");
    t.set(root, "pressed", Value("none"));
    p.tabFocus(false); // campo
    p.keyDown(keys::Enter, 13);
    p.keyDown(keys::Space, ' ');
    EXPECT_EQ(t.str(t.get(root, "pressed")), "none");
    // A clip with the focus hears of it, and so do Selection's listeners.
    const Value b = t.field("b");
    t.set(b, "onSetFocus", t.recorder("setFocus"));
    t.set(b, "onKillFocus", t.recorder("killFocus"));
    const Value listener(t.e().makeObject());
    t.set(listener, "onSetFocus", t.recorder("selection"));
    t.call(t.global("Selection"), "addListener", {listener});
    t.set(root, "log", Value(""));
    p.tabFocus(true); // b
    t.call(t.global("Selection"), "setFocus", {t.field("campo")});
    EXPECT_EQ(t.log(), "setFocus(campo) selection(campo,b) killFocus(campo) selection(b,campo)");
}

// A bound field meets its variable as it is placed (before the frame's script runs); a
// script reading it sees what the clip's variable holds now, and setting its text sets the
// variable; bound anew, it starts from the text it was made with.
TEST(BoundFieldsAtOnce, PlacedReadSetAndRebound)
{
    using namespace testmovie;
    const std::vector<uint8_t> copy =
        scripttest::Asm().str("seen").str("v").op(ActionCode::GetVariable).op(ActionCode::SetVariable).op(ActionCode::End).bytes();
    FieldStage t(scripttest::movieOf(6, {editText(2, "v", "ola", true), editText(3, "v", "", false), placeNamed(1, 2, "campo"),
                                         placeNamed(2, 3, "outro"), actions(copy), showFrame()}));
    const Value root(static_cast<Object *>(t.root()));
    EXPECT_EQ(t.str(t.get(root, "seen")), "ola");
    EXPECT_EQ(t.str(t.get(t.field("outro"), "text")), "ola");
    t.set(root, "v", Value("novo"));
    EXPECT_EQ(t.str(t.get(t.field("campo"), "text")), "novo");
    t.set(t.field("campo"), "text", Value("dito"));
    EXPECT_EQ(t.str(t.get(root, "v")), "dito");
    EXPECT_EQ(t.str(t.get(t.field("outro"), "text")), "dito");
    t.set(t.field("campo"), "variable", Value("w"));
    EXPECT_EQ(t.str(t.get(root, "w")), "ola");
    EXPECT_EQ(t.str(t.get(t.field("campo"), "text")), "ola");
    EXPECT_EQ(t.str(t.get(t.field("outro"), "text")), "dito");
    // A plain object's property is met once; its later changes wait for the tick's end.
    Object *obj = t.e().makeObject();
    obj->set(t.e(), "x", Value("um"));
    t.set(root, "obj", Value(obj));
    t.set(t.field("outro"), "variable", Value("obj.x"));
    EXPECT_EQ(t.str(t.get(t.field("outro"), "text")), "um");
    obj->set(t.e(), "x", Value("dois"));
    EXPECT_EQ(t.str(t.get(t.field("outro"), "text")), "um");
    t.p().tick();
    EXPECT_EQ(t.str(t.get(t.field("outro"), "text")), "dois");
}

// A field in a button's state is bound in the timeline that holds the button: it shows that
// clip's variable, gives it its text while it is undefined, and follows it each frame. The
// pointer is the button's: a press on such a field (even outside the hit area) selects nothing.
TEST(BoundFieldsAtOnce, InAButtonReadTheButtonsClip)
{
    using namespace testmovie;
    const std::vector<uint8_t> set =
        scripttest::Asm().str("clip").op(ActionCode::GetVariable).str("shown").str("novo").op(ActionCode::SetMember).op(ActionCode::End).bytes();
    FieldStage t(scripttest::movieOf(
        6, {editText(2, "shown", "antes", false), editText(3, "kept", "dela", true),
            button2(4, {buttonRecord(2, 1, "uodh"), buttonRecord(3, 2, "uod", translate(0, 30))}),
            sprite(5, {place(1, 4), showFrame()}), placeNamed(1, 5, "clip"), actions(set), showFrame()}));
    const Value clip = t.root()->get(t.e(), "clip");
    std::string shown, kept;
    for (const Player::FieldPlace &f : t.p().textFields()) {
        (f.object->text->variable() == "shown" ? shown : kept) = utf16ToUtf8(f.object->text->text());
        EXPECT_EQ(f.owner, t.p().childByName(*t.p().level(0), "clip")->timeline.get());
    }
    EXPECT_EQ(shown, "novo");
    EXPECT_EQ(kept, "dela");
    EXPECT_EQ(t.str(t.get(clip, "kept")), "dela");
    t.set(clip, "kept", Value("outra"));
    t.p().tick();
    for (const Player::FieldPlace &f : t.p().textFields()) {
        if (f.object->text->variable() == "kept")
            EXPECT_EQ(utf16ToUtf8(f.object->text->text()), "outra");
    }
    EXPECT_EQ(t.p().textFields().size(), 2u);
    TextField *input = nullptr;
    for (const Player::FieldPlace &f : t.p().textFields()) {
        if (f.object->text->variable() == "kept")
            input = f.object->text.get();
    }
    ASSERT_NE(input, nullptr);
    input->setSelection(0, 0);
    t.p().mouseMove(30 * 20, 35 * 20);
    t.p().mouseDown(30 * 20, 35 * 20);
    t.p().mouseUp(30 * 20, 35 * 20);
    EXPECT_EQ(t.p().focusedObject(), nullptr);
    EXPECT_EQ(input->caret(), 0u);
}

namespace {
class SecondMovie final : public MovieLoader
{
public:
    std::shared_ptr<const Movie> load(const std::string &, const std::string &) override
    {
        return scripttest::movieOf(6, {testmovie::showFrame()});
    }
};
} // namespace

// createTextField in a loaded movie: the field is that movie's (its fonts), and a press on it
// gives it the keyboard.
TEST(ScriptMadeFields, InALoadedMovieAreItsOwn)
{
    FieldStage t(scripttest::movieOf(6, {testmovie::showFrame()}));
    Player &p = t.p();
    SecondMovie loader;
    p.setMovieLoader(&loader);
    ASSERT_TRUE(p.loadMovieNum("segundo.swf", 1));
    p.tick();
    DisplayObject *level = p.level(1);
    ASSERT_NE(level, nullptr);
    const Rect box{Twips{0}, Twips{2000}, Twips{0}, Twips{400}};
    DisplayObject *made = p.createTextField(*level, "campo", 1, box);
    DisplayObject *mine = p.createTextField(*p.level(0), "outro", 1, box);
    ASSERT_TRUE(made && mine);
    EXPECT_EQ(made->character->movie, p.movieOf(*level));
    EXPECT_EQ(mine->character->movie, p.movieOf(*p.level(0)));
    made->text->setEditable(true);
    p.setX(*made, 20);
    p.setY(*made, 100);
    p.mouseDown(30 * 20, 110 * 20);
    p.mouseUp(30 * 20, 110 * 20);
    EXPECT_EQ(p.focusedObject(), made);
    ASSERT_TRUE(p.typeText(u"sim"));
    EXPECT_EQ(utf16ToUtf8(made->text->text()), "sim");
}

// Flash 4 and 5 movies scroll a field through the variable it shows: the variable reads as its
// text (a string), and its scroll and maxscroll are the field's, by a member, a path or a
// plain name. Strings of no bound variable have no such members.
TEST(BoundFieldsAtOnce, ScrollThroughTheVariable)
{
    using namespace testmovie;
    using scripttest::Asm;
    DefineEditText d;
    d.characterId = 2;
    d.bounds = Rect{Twips{0}, Twips{2000}, Twips{0}, Twips{400}};
    d.multiline = true;
    d.readOnly = true;
    d.fontHeight = Twips{240};
    d.variableName = "t";
    d.initialText = "1\r2\r3\r4\r5\r6\r7\r8\r9";
    const auto member = [](const char *var, const char *name) {
        return Asm().str("_root").op(ActionCode::GetVariable).str(var).op(ActionCode::GetMember).str(name).op(ActionCode::GetMember);
    };
    Asm code;
    code.append(member("t", "maxscroll")).trace();
    code.str("_root").op(ActionCode::GetVariable).str("t").op(ActionCode::GetMember).str("scroll").num(3).op(ActionCode::SetMember);
    code.str("t").op(ActionCode::GetVariable).str("scroll").op(ActionCode::GetMember).trace();
    code.str("t.scroll").op(ActionCode::GetVariable).trace();
    code.str("_root").op(ActionCode::GetVariable).str("t").op(ActionCode::GetMember).op(ActionCode::TypeOf).trace();
    // Not a bound variable's: another text on the clip, a literal, a plain object's string.
    code.str("other").str("1").op(ActionCode::SetVariable);
    code.append(member("other", "scroll")).op(ActionCode::TypeOf).trace();
    code.str("1").str("scroll").op(ActionCode::GetMember).op(ActionCode::TypeOf).trace();
    code.str("o").num(0).str("Object").op(ActionCode::NewObject).op(ActionCode::SetVariable);
    code.str("o").op(ActionCode::GetVariable).str("t").str("x").op(ActionCode::SetMember);
    code.str("o").op(ActionCode::GetVariable).str("t").op(ActionCode::GetMember).str("scroll").op(ActionCode::GetMember)
        .op(ActionCode::TypeOf).trace();
    FieldStage t(scripttest::movieOf(5, {tag(TagCode::DefineEditText, d), place(1, 2), actions(code.bytes()), showFrame()}));
    const std::vector<Player::FieldPlace> fields = t.p().textFields();
    ASSERT_EQ(fields.size(), 1u);
    const TextField &field = *fields.front().object->text;
    ASSERT_GT(field.maxScroll(), 1);
    EXPECT_EQ(field.scroll(), 3);
    const std::vector<std::string> expected{std::to_string(field.maxScroll()), "3", "3", "string", "undefined", "undefined",
                                            "undefined"};
    EXPECT_EQ(t.stage.traces.lines, expected);
}

// Version 5 files make fields with createTextField, but TextField's prototype is hidden from
// them and their fields are plain objects to them (typeof gives "movieclip"): the field's own
// properties, on that prototype, are not there for them (setting one stores a plain value);
// `new TextField` still makes an instance of the class.
TEST(TextFieldVersions, Version5FieldsAreNoTextFieldInstances)
{
    for (const uint8_t version : {uint8_t(5), uint8_t(6)}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        Object *clipProto = e.global()->get(e, "MovieClip").asObject()->get(e, "prototype").asObject();
        EXPECT_TRUE(clipProto->get(e, "createTextField").isObject()) << int(version);
        EXPECT_TRUE(e.global()->get(e, "TextFormat").isObject());
        EXPECT_TRUE(e.global()->get(e, "Selection").isObject());
        Object *ctor = e.global()->get(e, "TextField").asObject();
        ASSERT_TRUE(ctor);
        EXPECT_EQ(ctor->get(e, "prototype").isObject(), version >= 6) << int(version);
        DisplayObject *field = e.player().createTextField(*e.player().level(0), "f", 1,
                                                         Rect{Twips{0}, Twips{1000}, Twips{0}, Twips{400}});
        ASSERT_TRUE(field);
        const Value f = e.rootClip()->get(e, "f");
        ASSERT_TRUE(f.isObject()) << int(version);
        EXPECT_EQ(f.asObject()->proto() == e.prototypeOf("TextField"), version >= 6) << int(version);
        f.asObject()->set(e, "border", Value(true));
        f.asObject()->set(e, "text", Value(std::string("oi")));
        EXPECT_EQ(field->text->border(), version >= 6) << int(version);
        EXPECT_EQ(utf16ToUtf8(field->text->text()), version >= 6 ? "oi" : "") << int(version);
        EXPECT_EQ(toString(e, f.asObject()->get(e, "text"), version), "oi") << int(version);
        f.asObject()->set(e, "_x", Value(30.0));
        EXPECT_DOUBLE_EQ(e.player().x(*field), 30) << "the clip properties work alike";
        const Value made = e.construct(ctor, {});
        EXPECT_EQ(made.asObject()->proto(), e.prototypeOf("TextField")) << int(version);
    }
}

} // namespace

// A field that borrows MovieClip's startDrag follows the pointer, and the drag it takes over
// ends.
TEST(ScriptMadeFields, BorrowedStartDragDragsTheField)
{
    FieldStage t(fieldMovie());
    Value campo = t.field();
    Value clip = t.field("clip");
    t.call(clip, "startDrag", {Value(true)});
    Object *clipProto = t.get(t.global("MovieClip"), "prototype").asObject();
    t.set(campo, "startDrag", clipProto->get(t.e(), "startDrag"));
    t.call(campo, "startDrag", {Value(true)});
    DisplayObject *obj = textFieldOf(t.e(), campo);
    ASSERT_TRUE(obj);
    EXPECT_EQ(t.p().dragged(), obj);
    t.p().mouseMove(70 * 20, 90 * 20);
    EXPECT_NE(t.p().x(*obj), 0);
    EXPECT_NE(t.p().y(*obj), 0);
    EXPECT_EQ(t.str(t.get(clip, "_x")), "0") << "the clip is no longer dragged";
}
