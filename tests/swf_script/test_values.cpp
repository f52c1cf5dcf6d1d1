// Conversions per file version, and the object model under them.
#include "scriptfixture.h"

#include "script/object.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace swf::script;

namespace {

struct ToNumberCase
{
    const char *text;
    int version;
    double expected; // NaN compares as NaN
};

class ValuesToNumber : public ::testing::TestWithParam<ToNumberCase> {};

TEST_P(ValuesToNumber, StringsReadAsTheFileVersionReadsThem)
{
    const ToNumberCase &c = GetParam();
    const double n = stringToNumber(c.text, c.version);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(n)) << c.text << " v" << c.version << " gave " << n;
    else
        EXPECT_EQ(n, c.expected) << c.text << " v" << c.version;
}

const double NaN = std::nan("");

INSTANTIATE_TEST_SUITE_P(Table, ValuesToNumber,
                         ::testing::Values(ToNumberCase{"150a", 4, 150}, ToNumberCase{"150a", 5, NaN},
                                           ToNumberCase{"ab", 4, 0}, ToNumberCase{"ab", 5, NaN},
                                           ToNumberCase{"010", 4, 10}, ToNumberCase{"0x96", 4, 0},
                                           ToNumberCase{"", 5, NaN}, ToNumberCase{"  12", 6, 12},
                                           ToNumberCase{"1e3", 6, 1000}, ToNumberCase{"-2.5", 5, -2.5}));

TEST(ValuesConvert, UndefinedAndBooleansFollowTheVersion)
{
    scripttest::Stage stage(scripttest::movieOf(6, {testmovie::showFrame()}));
    Engine &e = *stage.engine;
    EXPECT_EQ(toString(e, Value(), 6), "");
    EXPECT_EQ(toString(e, Value(), 7), "undefined");
    EXPECT_EQ(toString(e, Value(true), 4), "1");
    EXPECT_EQ(toString(e, Value(true), 5), "true");
    EXPECT_EQ(toNumber(e, Value(), 6), 0);
    EXPECT_TRUE(std::isnan(toNumber(e, Value(), 7)));
    EXPECT_FALSE(toBoolean(Value("abc"), 6));
    EXPECT_TRUE(toBoolean(Value("abc"), 7));
    EXPECT_TRUE(toBoolean(Value("2"), 6));
    EXPECT_EQ(toString(e, Value(0.5), 6), "0.5");
    EXPECT_EQ(toString(e, Value(1.0 / 3), 6), "0.333333333333333");
    EXPECT_EQ(toString(e, Value(1e21), 6), "1e+21");
    EXPECT_EQ(toString(e, Value(NaN), 6), "NaN");
    EXPECT_EQ(toString(e, Value(-INFINITY), 6), "-Infinity");
}

TEST(ValuesObjects, NamesIgnoreCaseUpToVersion6AndEnumerateNewestFirst)
{
    for (uint8_t version : {6, 7}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        Object *o = e.makeObject();
        o->set(e, "Alpha", Value(1));
        o->set(e, "beta", Value(2));
        o->set(e, "ALPHA", Value(3));
        if (version <= 6) {
            EXPECT_EQ(o->get(e, "alpha").asNumber(), 3);
            EXPECT_EQ(o->ownKeys(), (std::vector<std::string>{"beta", "Alpha"}));
        } else {
            EXPECT_EQ(o->get(e, "Alpha").asNumber(), 1);
            EXPECT_TRUE(o->get(e, "alpha").isUndefined());
            EXPECT_EQ(o->ownKeys(), (std::vector<std::string>{"ALPHA", "beta", "Alpha"}));
        }
    }
}

TEST(ValuesObjects, FlagsAndPrototypeChain)
{
    scripttest::Stage stage(scripttest::movieOf(6, {testmovie::showFrame()}));
    Engine &e = *stage.engine;
    Object *base = e.makeObject();
    base->defineOwn("inherited", Value("b"));
    Object *o = e.makeObject(base);
    o->defineOwn("fixed", Value(1), PropFlags::ReadOnly | PropFlags::DontDelete | PropFlags::DontEnum);
    o->set(e, "fixed", Value(2));
    EXPECT_EQ(o->get(e, "fixed").asNumber(), 1);
    EXPECT_FALSE(o->remove(e, "fixed"));
    EXPECT_EQ(o->get(e, "inherited").asString(), "b");
    EXPECT_EQ(o->enumerate(e), (std::vector<std::string>{"inherited"}));
    EXPECT_EQ(o->get(e, "__proto__").asObject(), base);
    o->set(e, "inherited", Value("own"));
    EXPECT_EQ(base->get(e, "inherited").asString(), "b");
}

// for..in gives the farthest prototype's names first, each object's newest first; a name an
// object nearer the start has (hidden or not) is not listed again further on.
TEST(ValuesObjects, EnumerationListsInheritedNamesFirst)
{
    scripttest::Stage stage(scripttest::movieOf(6, {testmovie::showFrame()}));
    Engine &e = *stage.engine;
    Object *grand = e.makeObject();
    grand->set(e, "g1", Value(1));
    grand->set(e, "g2", Value(2));
    Object *base = e.makeObject(grand);
    base->set(e, "p", Value(3));
    base->defineOwn("g2", Value(4), PropFlags::DontEnum);
    base->set(e, "q", Value(5));
    Object *o = e.makeObject(base);
    o->set(e, "a", Value(6));
    o->set(e, "p", Value(7));
    o->set(e, "b", Value(8));
    EXPECT_EQ(o->enumerate(e), (std::vector<std::string>{"g1", "q", "b", "p", "a"}));
}

// The empty name is a property like any other: it is listed, and it outlives the compaction that
// many deletes bring about.
TEST(ValuesObjects, TheEmptyNameSurvivesDeletesAroundIt)
{
    scripttest::Stage stage(scripttest::movieOf(6, {testmovie::showFrame()}));
    Engine &e = *stage.engine;
    Object *o = e.makeObject();
    o->set(e, "", Value("kept"));
    o->set(e, "last", Value(1));
    EXPECT_EQ(o->ownKeys(), (std::vector<std::string>{"last", ""}));
    for (int i = 0; i < 100; ++i) {
        const std::string name = "k" + std::to_string(i);
        o->set(e, name, Value(i));
        EXPECT_TRUE(o->remove(e, name));
    }
    EXPECT_EQ(o->get(e, "").asString(), "kept");
    EXPECT_EQ(o->enumerate(e), (std::vector<std::string>{"last", ""}));
    EXPECT_EQ(o->propertyCount(), 2u);
    EXPECT_TRUE(o->remove(e, ""));
    EXPECT_TRUE(o->get(e, "").isUndefined());
    EXPECT_EQ(o->ownKeys(), (std::vector<std::string>{"last"}));
}

TEST(ValuesHeap, CollectionFreesWhatNoRootReaches)
{
    scripttest::Stage stage(scripttest::movieOf(6, {testmovie::showFrame()}));
    Engine &e = *stage.engine;
    Heap &heap = e.heap();
    Object *kept = e.makeObject();
    Object *cycleA = e.makeObject();
    Object *cycleB = e.makeObject(cycleA);
    cycleA->defineOwn("b", Value(cycleB));
    const size_t before = heap.size();
    const size_t freed = heap.collect([&](Marker &m) {
        m.mark(e.global());
        m.mark(kept);
    });
    EXPECT_GE(freed, 2u);
    EXPECT_LE(heap.size(), before - 2);
    EXPECT_EQ(e.global()->get(e, "Object").type(), ValueType::Object);
}

} // namespace
