// The library's classes that reach outside the script: intervals on the movie's clock, loads
// through the host's loader, shared objects through their store, Color on a placed clip.
#include "actionasm.h"
#include "scriptfixture.h"

#include "script/arrayclass.h"
#include "script/clip.h"
#include "script/dataloader.h"
#include "script/filedataloader.h"
#include "script/intervals.h"
#include "script/library.h"
#include "script/movieloader.h"
#include "script/object.h"
#include "script/sharedobject.h"

#include "format/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace swf::script;

namespace {

// Each test gets its own fixture and so its own engine: ids, globals and the call count start
// afresh, and nothing carries over between tests.
struct LibraryIo : ::testing::Test
{
    // With no argument the movie is a single empty frame, enough for tests that need only the
    // engine. Derived fixtures pass tags of their own, and the stage is built from them before
    // their constructor bodies run.
    explicit LibraryIo(std::vector<swf::Tag> tags = {testmovie::showFrame()})
        : stage(scripttest::movieOf(6, std::move(tags)))
    {
    }
    Engine &e() { return *stage.engine; }
    // A name nothing has set reads as undefined here, so a test may ask for a global before any
    // script has made it.
    Value global(const char *name) { return e().global()->get(e(), name); }
    // Converts by version 6 rules, under which undefined becomes the empty text. That is why a
    // count that was never started compares equal to "".
    std::string str(const Value &v) { return toString(e(), v, 6); }
    // The function is called with an undefined this, as a bare global call; use call() where the
    // method needs its object.
    Value callGlobal(const char *name, std::vector<Value> args) { return e().callFunction(global(name).asObject(), Value(), args); }
    Value construct(const char *cls, std::vector<Value> args = {}) { return e().construct(global(cls).asObject(), args); }
    Value call(const Value &self, const char *method, std::vector<Value> args = {}) { return e().callMethod(self, method, args); }
    // A native function that counts its calls in the global `calls` and keeps its first argument.
    Value counter()
    {
        // The lambda captures nothing and keeps its state in the global object, so all functions
        // made by counter() add to one count. An unset count converts to 0 under version 6, which
        // makes the first call store 1.
        return Value(static_cast<Object *>(e().makeNative("count", [](NativeCall &c) {
            Object *g = c.engine.global();
            g->set(c.engine, "calls", Value(toNumber(c.engine, g->get(c.engine, "calls"), 6) + 1));
            g->set(c.engine, "lastArg", c.arg(0));
            return Value();
        })));
    }
    scripttest::Stage stage;
};

TEST_F(LibraryIo, IntervalsRunOnTheMovieClock)
{
    // What follows the delay is handed to the function at each call, here the text that lastArg is
    // compared with.
    const Value id = callGlobal("setInterval", {counter(), Value(200), Value("tick")});
    EXPECT_EQ(str(id), "1");
    // The second argument is a point on the clock, not the time passed since the last run: 100 is
    // before the first due time of 200.
    runIntervals(e(), 100);
    EXPECT_EQ(str(global("calls")), "");
    runIntervals(e(), 200);
    EXPECT_EQ(str(global("calls")), "1");
    EXPECT_EQ(str(global("lastArg")), "tick");
    // An interval shorter than the time that passed catches up, within a bound.
    runIntervals(e(), 1000);
    // The clock went from 200 to 1000, so the times 400, 600, 800 and 1000 fell due: four more
    // calls on top of the first.
    EXPECT_EQ(str(global("calls")), "5");
    runIntervals(e(), 100000);
    // Nearly five hundred calls would be due by now, but one run makes ten at the most here: 5 +
    // 10 = 15. Without the bound a long pause would flood the script.
    EXPECT_EQ(str(global("calls")), "15");
    callGlobal("clearInterval", {id});
    // Far more time passes than the interval needs, so an unchanged count shows that the clear
    // took hold and no overdue calls were left waiting.
    runIntervals(e(), 200000);
    EXPECT_EQ(str(global("calls")), "15");

    // The method form calls obj[name] with obj as this.
    Object *o = e().makeObject();
    o->set(e(), "go", counter());
    // Ids keep counting up after a clear: 1 is not given out again, so an old id cannot end a
    // newer interval.
    EXPECT_EQ(str(callGlobal("setInterval", {Value(o), Value("go"), Value(50)})), "2");
    // The new interval falls due at 50, between the two runs at 40 and 60. Its start is not taken
    // from the 200000 passed earlier, or neither run would reach it.
    runIntervals(e(), 40);
    EXPECT_EQ(str(global("calls")), "15");
    runIntervals(e(), 60);
    EXPECT_EQ(str(global("calls")), "16");
    // With neither a function and a delay nor an object, a name and a delay, no interval is made,
    // and the answer is undefined instead of an id.
    EXPECT_TRUE(callGlobal("setInterval", {Value(5)}).isUndefined());
}

// setTimeout takes setInterval's forms and calls once; the two share their ids, so either clear
// function ends either.
TEST_F(LibraryIo, TimeoutsCallOnce)
{
    const Value id = callGlobal("setTimeout", {counter(), Value(100), Value("once")});
    EXPECT_EQ(str(id), "1");
    runIntervals(e(), 50);
    EXPECT_EQ(str(global("calls")), "");
    // Ten times the delay has passed. An interval would catch up with several calls here, while a
    // timeout still makes one.
    runIntervals(e(), 1000);
    EXPECT_EQ(str(global("calls")), "1");
    EXPECT_EQ(str(global("lastArg")), "once");
    runIntervals(e(), 5000);
    EXPECT_EQ(str(global("calls")), "1");

    Object *o = e().makeObject();
    o->set(e(), "go", counter());
    // A delay of 0 does not call at once: the call waits for the next run, which leaves time to
    // clear it below.
    const Value second = callGlobal("setTimeout", {Value(o), Value("go"), Value(0)});
    const Value third = callGlobal("setInterval", {counter(), Value(10)});
    EXPECT_EQ(str(second), "2");
    // The clears are crossed on purpose: clearInterval gets the timeout's id and clearTimeout the
    // interval's. Had either been ignored, the run at 10000 would raise the count above 1.
    callGlobal("clearInterval", {second});
    callGlobal("clearTimeout", {third});
    runIntervals(e(), 10000);
    EXPECT_EQ(str(global("calls")), "1");
}

// Stands in for the host's loader with files held in memory. It logs what it is asked for, so a
// test can tell an address that failed from one that was turned away before it got here.
struct FakeLoader final : DataLoader
{
    // Keyed by the exact text the script passes; no path or letter case is normalised.
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::optional<std::string> load(const std::string &url) override
    {
        // Logged before the lookup, so requests for absent files are recorded too.
        asked.push_back(url);
        const auto it = files.find(url);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
};

TEST_F(LibraryIo, LoadVarsAndXmlLoadThroughTheLoaderOnALaterTick)
{
    // The test keeps its own share of the loader, as it reads the log of requests after the engine
    // has used it.
    auto loader = std::make_shared<FakeLoader>();
    loader->files["vars.txt"] = "score=10&name=Ada%20L";
    loader->files["menu.xml"] = "<?xml version=\"1.0\"?><menu><item label=\"One\"/><item label=\"Two\"/></menu>";
    setDataLoader(e(), loader);

    const Value lv = construct("LoadVars");
    lv.asObject()->set(e(), "onLoad", counter());
    // The true returned by load only says that the request was taken; whether data arrived is told
    // later by onLoad's argument and by loaded.
    EXPECT_EQ(str(call(lv, "load", {Value("vars.txt")})), "true");
    EXPECT_EQ(str(lv.asObject()->get(e(), "loaded")), "false");
    EXPECT_TRUE(lv.asObject()->get(e(), "score").isUndefined()); // not before the next tick
    // No movie time passes here. The load is delivered because a tick runs, not because a delay
    // has ended.
    libraryTick(e(), 0);
    EXPECT_EQ(str(lv.asObject()->get(e(), "score")), "10");
    // The variables arrive URL-encoded, so %20 has become a space.
    EXPECT_EQ(str(lv.asObject()->get(e(), "name")), "Ada L");
    EXPECT_EQ(str(global("lastArg")), "true");

    const Value xml = construct("XML");
    xml.asObject()->set(e(), "ignoreWhite", Value(true));
    xml.asObject()->set(e(), "onLoad", counter());
    call(xml, "load", {Value("menu.xml")});
    libraryTick(e(), 0);
    EXPECT_EQ(str(global("lastArg")), "true");
    // The <?xml ...?> declaration does not count as a child, which leaves the menu element as the
    // first one.
    Object *menu = xml.asObject()->get(e(), "firstChild").asObject();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(str(menu->get(e(), "nodeName")), "menu");
    Object *second = menu->get(e(), "lastChild").asObject();
    EXPECT_EQ(str(second->get(e(), "attributes").asObject()->get(e(), "label")), "Two");

    // A missing file and a network address both answer onLoad(false); the network is never asked.
    call(lv, "load", {Value("missing.txt")});
    call(lv, "load", {Value("http://example.org/x")});
    libraryTick(e(), 0);
    EXPECT_EQ(str(global("lastArg")), "false");
    // The network address was asked for after missing.txt, yet missing.txt is still the last
    // entry: the address was refused before it reached the loader.
    EXPECT_EQ(loader->asked.back(), "missing.txt");
    // One call each for vars.txt, menu.xml, missing.txt and the network address. A failed load
    // calls onLoad as well, so a script is not left waiting.
    EXPECT_EQ(str(global("calls")), "4");
}

// Subclasses of XML and LoadVars whose constructors call super(), as AS2 classes compile: what
// they load lands on the instance itself (the document's tree and `loaded`, the variables).
TEST_F(LibraryIo, SubclassesMadeThroughSuperLoadOntoTheInstance)
{
    using scripttest::Asm;
    using swf::ActionCode;
    auto loader = std::make_shared<FakeLoader>();
    loader->files["vars.txt"] = "score=10&name=Ada";
    loader->files["menu.xml"] = "<menu><item label=\"One\"/><item label=\"Two\"/></menu>";
    setDataLoader(e(), loader);

    // function Cls() { super(); }  Cls extends Base;  name = new Cls();  name.load(file)
    auto loadThrough = [](const char *cls, const char *base, const char *name, const char *file) {
        // Arguments are pushed first, then their count, then the name. CallFunction leaves its
        // result on the stack, and Pop drops it so that the constructor ends with the stack as it
        // found it.
        const Asm body = Asm().num(0).str("super").op(ActionCode::CallFunction).op(ActionCode::Pop);
        // Operands go on in the order the actions take them off: Extends wants the subclass below
        // the base, SetVariable the name below the value, and CallMethod the arguments, their
        // count, the object and then the method's name. A swap would still assemble but act on the
        // wrong values.
        return Asm()
            .function(cls, {}, body).str(cls).op(ActionCode::GetVariable).str(base).op(ActionCode::GetVariable)
            .op(ActionCode::Extends)
            .str(name).num(0).str(cls).op(ActionCode::NewObject).op(ActionCode::SetVariable)
            .str(file).num(1).str(name).op(ActionCode::GetVariable).str("load").op(ActionCode::CallMethod)
            .op(ActionCode::Pop);
    };
    Asm code = loadThrough("Menu", "XML", "menu", "menu.xml");
    // Both classes run as one block of actions, so a single tick must deliver two loads that are
    // waiting together.
    code.append(loadThrough("Progress", "LoadVars", "progress", "vars.txt"));
    // Run on the root clip, so the names assigned become its variables, which is where the checks
    // below look for them.
    e().runActions(&stage.player->root(), code.bytes());
    libraryTick(e(), 0);

    Object *root = e().rootClip();
    Object *menu = root->get(e(), "menu").asObject();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(str(menu->get(e(), "loaded")), "true");
    EXPECT_EQ(str(menu->get(e(), "status")), "0");
    Object *top = menu->get(e(), "firstChild").asObject();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(str(top->get(e(), "nodeName")), "menu");
    // The parent must be the very object the script made. If super() had built a separate
    // document, the tree would hang from that one and this would differ.
    EXPECT_EQ(top->get(e(), "parentNode").asObject(), menu);
    EXPECT_EQ(str(top->get(e(), "childNodes").asObject()->get(e(), "length")), "2");
    // Printing writes an element without children as a single tag with a space before the slash,
    // whatever the source looked like.
    EXPECT_EQ(str(Value(menu)), "<menu><item label=\"One\" /><item label=\"Two\" /></menu>");

    Object *progress = root->get(e(), "progress").asObject();
    ASSERT_NE(progress, nullptr);
    // Asks for a slot on the instance itself; a plain get would also be satisfied by a value that
    // had landed on a prototype.
    EXPECT_TRUE(progress->findOwn("score"));
    EXPECT_EQ(str(progress->get(e(), "score")), "10");
    EXPECT_EQ(str(progress->get(e(), "loaded")), "true");
}

TEST_F(LibraryIo, XmlParsesBuildsAndPrints)
{
    // Text given to the constructor is parsed at once, so status and the tree can be read without
    // a tick.
    const Value doc = construct("XML", {Value("<!DOCTYPE x><a x=\"1&amp;2\"><b>t &lt; u</b><![CDATA[<raw>]]><c/></a>")});
    EXPECT_EQ(str(doc.asObject()->get(e(), "status")), "0");
    // The text is rebuilt from the tree and not kept as it was read: the CDATA section comes back
    // as escaped text and <c/> gains a space. The doctype is kept.
    EXPECT_EQ(str(doc), "<!DOCTYPE x><a x=\"1&amp;2\"><b>t &lt; u</b>&lt;raw&gt;<c /></a>");
    Object *a = doc.asObject()->get(e(), "firstChild").asObject();
    EXPECT_EQ(str(a->get(e(), "attributes").asObject()->get(e(), "x")), "1&2");
    // The three children are b, the text from the CDATA section, and c.
    EXPECT_EQ(str(a->get(e(), "childNodes").asObject()->get(e(), "length")), "3");
    Object *b = a->get(e(), "firstChild").asObject();
    EXPECT_EQ(str(b->get(e(), "firstChild").asObject()->get(e(), "nodeValue")), "t < u");
    // Type 3 is a text node: a CDATA section is not given a type of its own.
    EXPECT_EQ(str(b->get(e(), "nextSibling").asObject()->get(e(), "nodeType")), "3");
    // A missing neighbour is null, not undefined, and strict comparisons in scripts can tell the
    // two apart.
    EXPECT_TRUE(a->get(e(), "previousSibling").isNull());

    // Building: createElement, appendChild moves a node, insertBefore, removeNode, cloneNode.
    const Value item = call(doc, "createElement", {Value("item")});
    // The text node holds the plain characters; & becomes &amp; only when the tree is printed.
    call(item, "appendChild", {call(doc, "createTextNode", {Value("hi & bye")})});
    // The new node comes first and the one it goes in front of second.
    call(Value(a), "insertBefore", {item, Value(b)});
    EXPECT_EQ(str(Value(a)), "<a x=\"1&amp;2\"><item>hi &amp; bye</item><b>t &lt; u</b>&lt;raw&gt;<c /></a>");
    call(item, "removeNode");
    // With true the whole subtree is copied. The copy is taken before b is removed from a, so the
    // check below shows that it holds a b of its own and is not tied to the original.
    const Value copy = call(Value(a), "cloneNode", {Value(true)});
    call(Value(b), "removeNode");
    EXPECT_EQ(str(copy), "<a x=\"1&amp;2\"><b>t &lt; u</b>&lt;raw&gt;<c /></a>");
    // A node cannot become its own descendant.
    call(Value(b), "appendChild", {copy});
    // The copy already sits inside b, so putting b under it would close a loop that printing could
    // not get out of. The call must leave both nodes as they were, as the next line checks.
    call(copy, "appendChild", {Value(b)});
    EXPECT_EQ(str(Value(b)), "<b>t &lt; u<a x=\"1&amp;2\"><b>t &lt; u</b>&lt;raw&gt;<c /></a></b>");

    // Each text breaks in one way: an end tag that does not match, an element left open, a quote,
    // comment or CDATA section left open, an end tag with no start, and an attribute without a
    // value. Note that a mismatch and a stray end tag share -10.
    const struct {
        const char *text;
        const char *status;
    } broken[] = {{"<a><b></a>", "-10"}, {"<a>", "-9"}, {"<a x=\"1></a>", "-8"}, {"<!-- x", "-5"},
                  {"<![CDATA[x", "-2"},  {"</a>", "-10"}, {"<a x></a>", "-6"}};
    for (const auto &c : broken) {
        const Value bad = construct("XML", {Value(c.text)});
        EXPECT_EQ(str(bad.asObject()->get(e(), "status")), c.status) << c.text;
    }
    // The elements are also never closed, which alone would give -9 as for <a> above. Getting -6
    // shows that the parser gave up on the depth before it reached the end of the text.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    const Value tooDeep = construct("XML", {Value(deep)});
    EXPECT_EQ(str(tooDeep.asObject()->get(e(), "status")), "-6");
}

TEST_F(LibraryIo, SharedObjectsKeepDataWithinTheQuota)
{
    // The store outlives any one engine, as the second engine below must find what the first one
    // wrote.
    auto store = std::make_shared<MemorySharedObjectStore>();
    setSharedObjectStore(e(), store, "lesson 1.swf");
    // The class object is kept because getLocal has to be called on it: it serves as the call's
    // this.
    Object *soClass = global("SharedObject").asObject();
    const Value so = call(Value(soClass), "getLocal", {Value("progress")});
    ASSERT_TRUE(so.isObject());
    Object *data = so.asObject()->get(e(), "data").asObject();
    data->set(e(), "page", Value(7));
    data->set(e(), "name", Value("Ada"));
    // A number, a boolean and a null together check that stored elements keep their types and
    // their places.
    Object *visited = makeArray(e(), std::vector<Value>{Value(1), Value(true), Value::null()});
    data->set(e(), "visited", Value(visited));
    data->set(e(), "self", Value(data)); // a cycle is left out, not followed
    EXPECT_EQ(str(call(so, "flush")), "true");
    // The movie's name is made fit for storage, the space in it turned into an underscore, so the
    // store must be asked for lesson_1.swf.
    EXPECT_TRUE(store->read("lesson_1.swf", "progress").has_value());
    // The same name gives the same object; names that could leave the folder give null. A name
    // may have folders ("a/b"); getLocal taken apart from its class makes nothing.
    EXPECT_TRUE(call(Value(soClass), "getLocal", {Value("progress")}).strictEquals(so));
    // Refused are parts that begin with a dot, empty parts (a slash at either end or two
    // together), the empty name and a space. Null, unlike an exception, lets the script go on.
    for (const char *bad : {"../x", "", "a/../b", "/a", "a/", "a//b", "a/.b", ".hidden", "a b"})
        EXPECT_TRUE(call(Value(soClass), "getLocal", {Value(bad)}).isNull()) << bad;
    EXPECT_TRUE(call(Value(soClass), "getLocal", {Value("level1/settings")}).isObject());
    // Taken off the class and called with an undefined this, the same function gives null even for
    // a name that is well formed.
    Object *getLocal = soClass->get(e(), "getLocal").asObject();
    EXPECT_TRUE(e().callFunction(getLocal, Value(), std::vector<Value>{Value("other")}).isNull());
    // ASnative(2106, 204) does getLocal's work to an object a script made.
    const Value made = construct("SharedObject");
    // An object made with new is not tied to any stored name yet and therefore has no data.
    EXPECT_TRUE(made.asObject()->get(e(), "data").isUndefined());
    // Binding also enters the object under its name, so a later getLocal for made/here returns
    // this object and not a second one with separate data.
    EXPECT_EQ(str(e().callFunction(e().nativeFunction(2106, 204), Value(), std::vector<Value>{made, Value("made/here")})),
              "true");
    EXPECT_TRUE(made.asObject()->get(e(), "data").isObject());
    EXPECT_TRUE(call(Value(soClass), "getLocal", {Value("made/here")}).strictEquals(made));
    // Here a bad name is answered with false, where getLocal answers null.
    EXPECT_EQ(str(e().callFunction(e().nativeFunction(2106, 204), Value(), std::vector<Value>{made, Value("a b")})),
              "false");

    // A second engine for the same movie reads the data back.
    scripttest::Stage again(scripttest::movieOf(6, {testmovie::showFrame()}));
    Engine &e2 = *again.engine;
    // Both the store and the movie's name must match the first engine's, as data is kept by movie
    // and then by name.
    setSharedObjectStore(e2, store, "lesson 1.swf");
    const Value so2 = e2.callMethod(e2.global()->get(e2, "SharedObject"), "getLocal", std::vector<Value>{Value("progress")});
    Object *data2 = so2.asObject()->get(e2, "data").asObject();
    EXPECT_EQ(toString(e2, data2->get(e2, "page"), 6), "7");
    EXPECT_EQ(toString(e2, data2->get(e2, "visited"), 6), "1,true,null");
    // The reference to itself was dropped when saving, so it reads as undefined while the members
    // beside it survive.
    EXPECT_TRUE(data2->get(e2, "self").isUndefined());

    // Past 100 KB for the movie, flush refuses and the stored copy stays as it was.
    data->set(e(), "big", Value(std::string(120 * 1024, 'x')));
    // The text alone is 120 * 1024 = 122880 bytes, above the limit. The value stays in memory;
    // only the saving is refused.
    EXPECT_EQ(str(call(so, "flush")), "false");
    // A copy this small cannot contain the long text, so the refused flush wrote no part of it.
    EXPECT_LT(store->read("lesson_1.swf", "progress")->size(), 1024u);
    // Without this the data would still be too large, and the automatic save below would be
    // refused too.
    data->set(e(), "big", Value());
    // Changes are saved without flush() by the tick, every couple of seconds of movie time.
    data->set(e(), "page", Value(8));
    // The argument is the time on the movie's clock, set well past the couple of seconds between
    // saves.
    autoFlushSharedObjects(e(), 5000);
    // The new page number has to appear in the stored text: the earlier flush saved 7, so this can
    // only come from the automatic save.
    EXPECT_NE(store->read("lesson_1.swf", "progress")->find("d8;"), std::string::npos);
}

TEST(SharedObjectFiles, StoreWritesUnderItsRootOnly)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumora-so-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root(pattern);
    // The folder does not exist yet; the first write has to create it and the movie's folder
    // inside it.
    FileSharedObjectStore store(root / "sharedobjects");
    EXPECT_TRUE(store.write("quiz.swf", "answers", "LSO1\nu"));
    EXPECT_EQ(store.read("quiz.swf", "answers").value_or(""), "LSO1\nu");
    EXPECT_TRUE(std::filesystem::exists(root / "sharedobjects" / "quiz.swf" / "answers.sol"));
    // Usage is counted in bytes of content: "LSO1", a line break and "u" make 4 + 1 + 1 = 6.
    EXPECT_EQ(store.usage("quiz.swf", ""), 6u);
    // The second argument names an object to leave out of the sum. This lets a quota check ignore
    // the copy that a new write is about to replace.
    EXPECT_EQ(store.usage("quiz.swf", "answers"), 0u);
    // A name with folders is a file in folders under the movie's, counted with the rest.
    EXPECT_TRUE(store.write("quiz.swf", "unit1/scores", "LSO1\nab"));
    EXPECT_TRUE(std::filesystem::exists(root / "sharedobjects" / "quiz.swf" / "unit1" / "scores.sol"));
    // "LSO1", a line break and "ab" are 7 bytes, and with the 6 of answers the sum is 13. Files in
    // subfolders must count, or a movie could pass its quota by using folders.
    EXPECT_EQ(store.usage("quiz.swf", ""), 13u);
    // Leaving out the 7 bytes of unit1/scores gives 13 - 7 = 6.
    EXPECT_EQ(store.usage("quiz.swf", "unit1/scores"), 6u);
    store.remove("quiz.swf", "unit1/scores");
    // The movie's name is checked as well as the object's, as both become parts of the path. Dots
    // are refused at the start and in the middle of a name.
    EXPECT_FALSE(store.write("quiz.swf", "../escape", "x"));
    EXPECT_FALSE(store.write("quiz.swf", "unit1/../../escape", "x"));
    EXPECT_FALSE(store.write("..", "x", "x"));
    EXPECT_FALSE(std::filesystem::exists(root / "escape.sol"));
    store.remove("quiz.swf", "answers");
    EXPECT_FALSE(store.read("quiz.swf", "answers").has_value());
    std::filesystem::remove_all(root);

    // The last argument replaces a value that is already set, so the result does not depend on the
    // environment the tests run in.
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(FileSharedObjectStore::defaultRoot(), std::filesystem::path("/data/home/lumora/sharedobjects"));
    // The environment belongs to the whole process, so the variable must not stay set for the
    // tests that follow.
    unsetenv("XDG_DATA_HOME");
}

TEST(FileLoads, ReadOnlyPlainNamesBesideTheMovie)
{
    char pattern[] = "/tmp/lumora-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root(pattern);
    std::filesystem::create_directories(root / "movies");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loader reads it.
    std::ofstream(root / "movies" / "Menu.XML") << "<menu/>";
    // This file really exists one level above the loader's folder. Refusing ../secret.txt below is
    // therefore a decision about the name, not a file that was not found.
    std::ofstream(root / "secret.txt") << "no";
    FileDataLoader loader(root / "movies");
    EXPECT_EQ(loader.load("Menu.XML").value_or(""), "<menu/>");
    EXPECT_EQ(loader.load("menu.xml?nocache=3").value_or(""), "<menu/>"); // case-blind, query dropped
    // Only none.txt is a plain name, and it fails because there is no such file. The others fail
    // for their form: a path, a scheme, a leading dot or no name at all.
    for (const char *refused : {"../secret.txt", "/etc/passwd", "sub/menu.xml", "file:///etc/passwd", ".hidden", "", "none.txt"})
        EXPECT_FALSE(loader.load(refused).has_value()) << refused;
    std::filesystem::remove_all(root);
}

// One frame with a red square inside a sprite, and the sprite placed at depth 1 as box. Scripts
// reach it as _root.box.
std::vector<swf::Tag> movieWithClip()
{
    swf::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "box";
    return {testmovie::rectShape(1, swf::Rgba{255, 0, 0, 255}, 0, 0, 10, 10), testmovie::sprite(2, {testmovie::place(1, 1), testmovie::showFrame()}),
            testmovie::tag(swf::TagCode::PlaceObject2, p), testmovie::showFrame()};
}

struct ColorOnClip : LibraryIo
{
    ColorOnClip() : LibraryIo(movieWithClip()) {}
};

TEST_F(ColorOnClip, SetsAndReadsTheClipsTransform)
{
    // The first tick runs the frame that places the clip; before it, _root.box names nothing.
    stage.player->tick();
    const Value color = construct("Color", {Value("_root.box")});
    EXPECT_EQ(str(call(color, "getRGB")), "0");
    call(color, "setRGB", {Value(0x667799)});
    EXPECT_EQ(str(call(color, "getRGB")), std::to_string(0x667799));
    const Value t = call(color, "getTransform");
    // setRGB replaces the colour outright: the colour multipliers go to 0 and the offsets take the
    // channels, so rb is 0x66 = 102. Alpha stays at 100 percent.
    EXPECT_EQ(str(t.asObject()->get(e(), "ra")), "0");
    EXPECT_EQ(str(t.asObject()->get(e(), "rb")), "102");
    EXPECT_EQ(str(t.asObject()->get(e(), "aa")), "100");
    Object *change = e().makeObject();
    // Percentages are stored in steps of 1/256: 31.7 * 256 / 100 = 81.152 is cut to 81, which
    // reads back as 81 * 100 / 256 = 31.640625.
    change->set(e(), "ba", Value(31.7));
    change->set(e(), "ab", Value(-20));
    call(color, "setTransform", {Value(change)});
    const Value t2 = call(color, "getTransform");
    EXPECT_EQ(str(t2.asObject()->get(e(), "ba")), "31.640625");
    EXPECT_EQ(str(t2.asObject()->get(e(), "ab")), "-20");
    // Members absent from the object leave their part of the transform alone, so the red offset
    // set by setRGB is still there.
    EXPECT_EQ(str(t2.asObject()->get(e(), "rb")), "102"); // untouched
    // Looks at the displayed clip itself, to show that the change reached what is drawn and not
    // just what Color reports.
    const swf::DisplayObject &box = stage.player->root().displayList().at(1);
    EXPECT_DOUBLE_EQ(box.cxform.bm, 81.0 / 256.0);
    // A Color can be made for a path that leads nowhere; its reads then give undefined.
    EXPECT_TRUE(call(construct("Color", {Value("_root.nothing")}), "getRGB").isUndefined());
}

// A level is a target as a clip is: Color on _root colours the whole movie. An empty text
// names nothing.
TEST_F(ColorOnClip, TheRootIsATargetAndAnEmptyTextIsNone)
{
    stage.player->tick();
    const Value root(static_cast<Object *>(e().rootClip()));
    for (const Value &target : {root, Value("_root"), Value("_level0")}) {
        // All three targets are the same level, so the transform is reset each time. Otherwise the
        // colour left by the round before would let a target that does nothing pass.
        stage.player->level(0)->cxform = swf::ColorTransform{};
        const Value color = construct("Color", {target});
        call(color, "setRGB", {Value(0x102030)});
        EXPECT_EQ(str(call(color, "getRGB")), std::to_string(0x102030)) << str(target);
        // The green offset is the middle byte of 0x102030; ga is the offset, next to the
        // multiplier gm.
        EXPECT_DOUBLE_EQ(stage.player->level(0)->cxform.ga, 0x20) << str(target);
    }
    const Value none = construct("Color", {Value("")});
    // The call must pass without effect: an empty text is not taken as the current clip or the
    // root.
    call(none, "setRGB", {Value(0x333333)});
    EXPECT_TRUE(call(none, "getRGB").isUndefined());
}

std::string movieBytes(std::vector<swf::Tag> tags)
{
    const auto bytes = swf::writeMovie(testmovie::movie(std::move(tags)));
    // A movie that cannot be written gives an empty text, so a test using it fails at its own
    // checks and not by reading a missing result.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A clip "box" whose data event traces its variable `name`.
std::vector<swf::Tag> movieWithDataClip()
{
    scripttest::Asm onData;
    // In version 6 an undefined name adds as the empty text, so the trace is "data " before the
    // variables arrive and "data Ada" after.
    onData.str("data ").str("name").op(swf::ActionCode::GetVariable).op(swf::ActionCode::Add2).trace();
    return {testmovie::rectShape(1, swf::Rgba{255, 0, 0, 255}, 0, 0, 10, 10),
            testmovie::sprite(2, {testmovie::place(1, 1), testmovie::showFrame()}),
            testmovie::placeNamed(1, 2, "box", std::nullopt, testmovie::clipEvents({{swf::ClipEvent::Data, onData.bytes()}})),
            testmovie::showFrame()};
}

// One in-memory loader serves both kinds of request: the engine asks it for variables, and the
// player asks it for movies through the adapter.
struct ScriptLoads : LibraryIo
{
    ScriptLoads() : LibraryIo(movieWithDataClip())
    {
        // Three frames set this movie apart from the others here, which have one, so a frame count
        // is enough to show that it arrived.
        loader->files["lesson.swf"] = movieBytes({testmovie::showFrame(), testmovie::showFrame(), testmovie::showFrame()});
        loader->files["vars.txt"] = "score=10&name=Ada";
        setDataLoader(e(), loader);
        stage.player->setMovieLoader(&movies);
        // Places box, which the tests use as a load target from their first line.
        stage.player->tick();
    }
    // GetURL2 with its flags, the url and target pushed.
    void getUrl2(const std::string &url, const std::string &target, uint8_t flags)
    {
        // In the flags, 0x40 means the target is a clip and 0x80 that the answer is variables. So
        // 0 loads a movie into a level, 0x40 into a clip, 0x80 loads variables into a level and
        // 0xC0 into a clip.
        scripttest::Asm a;
        a.str(url).str(target).with(swf::ActionCode::GetURL2, {flags});
        e().runActions(&stage.player->root(), a.bytes());
    }
    // A one-frame movie of version 7, whose names are case-sensitive, for the loader to give.
    void storeVersion7Movie(const std::string &name)
    {
        swf::Movie seven = testmovie::movie({testmovie::showFrame()});
        seven.header.version = 7;
        const auto bytes = swf::writeMovie(seven);
        // ASSERT ends only this helper, which must return void for it; the name then stays absent
        // from the loader and the calling test goes on.
        ASSERT_TRUE(bytes);
        loader->files[name] = std::string(bytes->begin(), bytes->end());
    }
    std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
    // Must be declared after loader, as members are initialised in order and this one is built
    // from it.
    DataMovieLoader movies{loader};
};

// loadMovieNum, loadMovie, loadVariables and unloadMovie as GetURL and GetURL2 ask for them.
TEST_F(ScriptLoads, LoadIntoLevelsAndClipsThroughTheLoaders)
{
    scripttest::Asm a;
    // GetURL carries its operands in the action instead of on the stack: the address and then the
    // target, each ended by a zero byte.
    std::vector<uint8_t> payload{'l', 'e', 's', 's', 'o', 'n', '.', 's', 'w', 'f', 0, '_', 'l', 'e', 'v', 'e', 'l', '2', 0};
    a.with(swf::ActionCode::GetURL, payload);
    e().runActions(&stage.player->root(), a.bytes());
    EXPECT_EQ(stage.player->level(2), nullptr) << "loads take effect on the next tick";
    stage.player->tick();
    ASSERT_NE(stage.player->level(2), nullptr);
    EXPECT_EQ(stage.player->totalFrames(*stage.player->level(2)->timeline), 3);

    getUrl2("lesson.swf", "box", 0x40); // loadMovie into a clip
    stage.player->tick();
    swf::DisplayObject *box = stage.player->childByName(stage.player->root(), "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(stage.player->totalFrames(*box->timeline), 3);
    EXPECT_EQ(stage.traces.lines, std::vector<std::string>{"data "}) << "a movie's arrival is a data event too";
    // Traces add up over the whole test, so they are cleared for the next comparison to see only
    // what the following load causes.
    stage.traces.lines.clear();

    getUrl2("vars.txt", "_root.box", 0xC0); // loadVariables into a clip: on the next tick
    ClipObject *boxObject = e().clipObjectOf(box);
    // The request has been made but not delivered; a script that reads the variable right after
    // the call finds nothing.
    EXPECT_TRUE(boxObject->get(e(), "score").isUndefined());
    stage.player->tick();
    EXPECT_EQ(str(boxObject->get(e(), "score")), "10");
    EXPECT_EQ(str(boxObject->get(e(), "name")), "Ada");
    EXPECT_EQ(stage.traces.lines, std::vector<std::string>{"data Ada"}) << "the data event follows the variables";

    getUrl2("vars.txt", "_level2", 0x80); // loadVariablesNum
    stage.player->tick();
    EXPECT_EQ(str(e().clipObjectOf(stage.player->level(2))->get(e(), "score")), "10");

    // Nothing there, or nothing by that name: nothing changes and nothing breaks.
    getUrl2("lesson.swf", "_root.nothing", 0x40);
    getUrl2("missing.swf", "_level3", 0);
    stage.player->tick();
    EXPECT_EQ(stage.player->level(3), nullptr);
    // An empty address is the request to unload, and like a load it is carried out at the next
    // tick.
    getUrl2("", "_level2", 0); // unloadMovieNum
    stage.player->tick();
    EXPECT_EQ(stage.player->level(2), nullptr);
}

// A clip emptied by unloadMovie is of its parent's movie again: its names follow that movie's
// rules (case-blind in version 6), not those of the later movie it held (version 7).
TEST_F(ScriptLoads, AnUnloadedClipFollowsItsParentsMovieAgain)
{
    storeVersion7Movie("seven.swf");
    // Makes a clip called Kid inside box and traces the type of box.kid. The same actions run
    // twice, and the difference in letter case finds the clip only where names are case-blind.
    scripttest::Asm makeKid;
    makeKid.num(1).str("Kid").num(2).str("box").op(swf::ActionCode::GetVariable).str("createEmptyMovieClip")
        .op(swf::ActionCode::CallMethod).op(swf::ActionCode::Pop)
        .str("box.kid").op(swf::ActionCode::GetVariable).op(swf::ActionCode::TypeOf).trace();

    getUrl2("seven.swf", "box", 0x40);
    stage.player->tick();
    e().runActions(&stage.player->root(), makeKid.bytes());
    getUrl2("", "box", 0x40); // unloadMovie
    stage.player->tick();
    e().runActions(&stage.player->root(), makeKid.bytes());
    // The box hears its data event as the movie arrives (it holds no name variable then).
    EXPECT_EQ(stage.traces.lines, (std::vector<std::string>{"data ", "undefined", "movieclip"}));
}

// A copy of a clip a movie was loaded into is of the clip's own symbol, in its parent's movie:
// made at the original's own depth, it replaces the original, which takes the loaded movie
// with it, and the copy's names still follow the parent's rules (case-blind in version 6).
TEST_F(ScriptLoads, ACopyOverALoadedClipIsOfItsParentsMovie)
{
    storeVersion7Movie("seven.swf");
    getUrl2("seven.swf", "box", 0x40);
    stage.player->tick();
    scripttest::Asm copyOver;
    // CloneSprite counts depths 16384 higher than scripts do. The box at depth 1 reports 1 - 16384
    // = -16383 from getDepth, and adding 16384 gives 1 again, its own place, so the copy pushes it
    // out.
    copyOver.str("box").str("copy")
        .num(0).str("box").op(swf::ActionCode::GetVariable).str("getDepth").op(swf::ActionCode::CallMethod)
        .num(16384).op(swf::ActionCode::Add2).op(swf::ActionCode::CloneSprite)
        .str("box").op(swf::ActionCode::GetVariable).op(swf::ActionCode::TypeOf).trace()
        .num(1).str("Kid").num(2).str("copy").op(swf::ActionCode::GetVariable).str("createEmptyMovieClip")
        .op(swf::ActionCode::CallMethod).op(swf::ActionCode::Pop)
        .str("copy.kid").op(swf::ActionCode::GetVariable).op(swf::ActionCode::TypeOf).trace();
    // Drops the line traced by box's data event when the movie arrived, leaving the two that the
    // copying code writes.
    stage.traces.lines.clear();
    e().runActions(&stage.player->root(), copyOver.bytes());
    stage.player->tick();
    EXPECT_EQ(stage.traces.lines, (std::vector<std::string>{"undefined", "movieclip"}));
}

TEST_F(ScriptLoads, ClipMethodLoadVariables)
{
    scripttest::Asm a;
    a.str("vars.txt").num(1).str("box").op(swf::ActionCode::GetVariable).str("loadVariables").op(swf::ActionCode::CallMethod);
    e().runActions(&stage.player->root(), a.bytes());
    stage.player->tick();
    swf::DisplayObject *box = stage.player->childByName(stage.player->root(), "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(str(e().clipObjectOf(box)->get(e(), "name")), "Ada");
}

TEST_F(ColorOnClip, TargetIsReadAtEachCallAndMultipliersWrap)
{
    stage.player->tick();
    // An object target is turned into its text at each call, not when the Color is made.
    Object *target = e().makeObject();
    // A local struct gives a plain static function to register as a native. It counts on the
    // object itself, so the text conversions of this one target can be told from others.
    struct Counter
    {
        static Value toString(NativeCall &call)
        {
            Object *self = call.thisObject();
            const double n = toNumber(call.engine, self->get(call.engine, "calls"), 6);
            self->set(call.engine, "calls", Value(n + 1));
            return Value("_root.box");
        }
    };
    target->set(e(), "calls", Value(0));
    target->set(e(), "toString", Value(static_cast<Object *>(e().makeNative("toString", Counter::toString))));
    const Value color = construct("Color", {Value(target)});
    // Still 0 after the Color is made, so the target is held as an object and has not been read as
    // text.
    EXPECT_EQ(str(target->get(e(), "calls")), "0");
    call(color, "setRGB", {Value(0x102030)});
    call(color, "getRGB");
    // One conversion for setRGB and one for getRGB. A script can thus point an existing Color at
    // another clip by changing what toString returns.
    EXPECT_EQ(str(target->get(e(), "calls")), "2");
    // Multipliers are signed 8.8 numbers: 12800% wraps to -12800%.
    Object *change = e().makeObject();
    // 12800 * 256 / 100 = 32768 is one more than 16 signed bits hold, so it becomes -32768 and
    // reads back as -12800.
    change->set(e(), "aa", Value(12800));
    // 12799 * 256 / 100 = 32765.44 just fits; it is cut to 32765 and reads back as 32765 * 100 /
    // 256 = 12798.828125.
    change->set(e(), "ra", Value(12799));
    call(color, "setTransform", {Value(change)});
    const Value t = call(color, "getTransform");
    EXPECT_EQ(str(t.asObject()->get(e(), "aa")), "-12800");
    EXPECT_EQ(str(t.asObject()->get(e(), "ra")), "12798.828125");
}

TEST_F(ColorOnClip, NativesFollowAClipReferenceToTheClipNowAtItsPath)
{
    stage.player->tick();
    Object *root = e().rootClip();
    const Value first = call(Value(root), "createEmptyMovieClip", {Value("dangling"), Value(5)});
    call(first, "removeMovieClip");
    stage.player->tick();
    // The reference now leads to no clip. The call must put up with that and must not leave
    // methods on the removed one.
    call(global("AsBroadcaster"), "initialize", {first});
    EXPECT_TRUE(e().toObject(first) == nullptr || e().toObject(first)->get(e(), "addListener").isUndefined());
    // The same path but another depth, so it is the path that ties the old reference to the new
    // clip.
    call(Value(root), "createEmptyMovieClip", {Value("dangling"), Value(6)});
    call(global("AsBroadcaster"), "initialize", {first});
    // Resolving the old reference gives the clip now at its path, and that is where initialize
    // must have put its methods.
    Object *now = e().toObject(first);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(typeOf(now->get(e(), "addListener")), std::string("function"));
}

// getURL hands http, https and mailto addresses to the opener, one per gesture of the
// student's, none outside one.
TEST_F(LibraryIo, GetUrlOpensOneAddressPerGesture)
{
    // Records addresses instead of opening them, so the order and number of those let through can
    // be compared.
    struct Opened final : UrlOpener
    {
        std::vector<std::string> urls;
        void open(const std::string &url) override { urls.push_back(url); }
    } opened;
    auto getUrl = [&](const std::string &url) {
        scripttest::Asm a;
        a.str(url).str("_blank").with(swf::ActionCode::GetURL2, {0});
        e().runActions(&stage.player->root(), a.bytes());
    };
    getUrl("http://a.example/"); // no opener yet, and no gesture
    e().setUrlOpener(&opened);
    getUrl("http://a.example/");
    EXPECT_TRUE(opened.urls.empty()) << "outside a gesture";
    e().beginGesture(true);
    // This scheme is not handed on, and being turned away does not use up the gesture: the next
    // address still opens.
    getUrl("javascript:void(0)");
    // The scheme is matched without regard to case, and the address is passed on as written. It
    // uses up the gesture, so the address after it is dropped.
    getUrl("HTTPS://b.example/");
    getUrl("http://c.example/");
    e().endGesture();
    // A release does not bring a new allowance, or one click could open two addresses. The same
    // address opens below once a new press begins.
    e().beginGesture(false); // the same click's release
    getUrl("mailto:a@b.example");
    e().endGesture();
    e().beginGesture(true);
    getUrl("mailto:a@b.example");
    e().endGesture();
    EXPECT_EQ(opened.urls, (std::vector<std::string>{"HTTPS://b.example/", "mailto:a@b.example"}));
}

} // namespace

// setTransform reads only the members the object has of its own; offsets are kept in 16 bits as
// multipliers are; getRGB or's the offsets as signed numbers, so negative ones give a negative.
TEST_F(ColorOnClip, OwnMembersSixteenBitOffsetsAndSignedRgb)
{
    stage.player->tick();
    const Value color = construct("Color", {Value("_root.box")});
    Object *objectProto = global("Object").asObject()->get(e(), "prototype").asObject();
    // Placed on the prototype, ab is visible through every plain object made below, so a
    // setTransform that read inherited members would change the alpha offset.
    objectProto->set(e(), "ab", Value(-66));
    // Offsets wrap at 16 signed bits: 65546 - 65536 = 10 and -32832 + 65536 = 32704. Other values
    // are first made numbers: true is 1, "0x64" is 100, undefined is 0, and -50.9 loses its
    // fraction toward zero.
    const struct
    {
        const char *member;
        Value value;
        const char *readBack;
    } cases[] = {
        {"rb", Value(65546), "10"},      {"gb", Value(-32832), "32704"}, {"bb", Value(true), "1"},
        {"rb", Value("0x64"), "100"},    {"gb", Value(), "0"},          {"bb", Value(-50.9), "-50"},
    };
    for (const auto &c : cases) {
        // A fresh object each round has a single member of its own, so the value read back can
        // only come from the case at hand.
        Object *change = e().makeObject();
        change->set(e(), c.member, c.value);
        call(color, "setTransform", {Value(change)});
        const Value t = call(color, "getTransform");
        EXPECT_EQ(str(t.asObject()->get(e(), c.member)), c.readBack) << c.member << " " << str(c.value);
        EXPECT_EQ(str(t.asObject()->get(e(), "ab")), "0") << "an inherited member is not the object's";
    }
    objectProto->remove(e(), "ab");
    Object *offsets = e().makeObject();
    offsets->set(e(), "rb", Value(-50));
    offsets->set(e(), "gb", Value(-25));
    offsets->set(e(), "bb", Value(25));
    call(color, "setTransform", {Value(offsets)});
    // The channels are -50 * 65536 = -3276800, -25 * 256 = -6400 and 25. The sign bits of the
    // green value cover the red one, so or-ing them gives -6400, and with 25 it is -6375.
    EXPECT_EQ(str(call(color, "getRGB")), "-6375");
}

// A button of a version 6 file is a target: its colour transform is read and set.
TEST(ColorOnButton, AButtonIsColouredAsAClipIs)
{
    swf::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "btn";
    swf::CxForm tint;
    // The tint comes with the placing tag, so the first getRGB must read a transform that no
    // script has set.
    tint.redAdd = -50;
    p.colorTransform = tint;
    scripttest::Stage stage(scripttest::movieOf(
        6, {testmovie::rectShape(1, swf::Rgba{255, 0, 0, 255}, 0, 0, 10, 10),
            testmovie::button2(2, {testmovie::buttonRecord(1, 1, "uodh")}), testmovie::tag(swf::TagCode::PlaceObject2, p),
            testmovie::showFrame()}));
    stage.player->tick();
    Engine &e = *stage.engine;
    const Value btn = e.rootClip()->get(e, "btn");
    // Makes sure the script sees a button here, as the test would prove nothing new if the name
    // led to a clip.
    ASSERT_TRUE(btn.asObject() && btn.asObject()->isButton());
    const std::vector<Value> args{btn};
    const Value color = e.construct(e.global()->get(e, "Color").asObject(), args);
    // The shift is done on an unsigned value, where the bits are well defined, and turned back to
    // signed: -50 * 65536 = -3276800.
    EXPECT_EQ(toString(e, e.callMethod(color, "getRGB", {}), 6), std::to_string(int32_t(uint32_t(-50) << 16)));
    const std::vector<Value> rgb{Value(0x102030)};
    e.callMethod(color, "setRGB", rgb);
    swf::DisplayObject *shown = stage.player->childByName(stage.player->root(), "btn");
    ASSERT_NE(shown, nullptr);
    EXPECT_DOUBLE_EQ(shown->cxform.ga, 0x20);
}
