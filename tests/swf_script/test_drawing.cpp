// The drawing methods of clips as scripts call them: what beginGradientFill makes of its
// arguments (the type, the number of arguments, the lists' lengths, each stop's colour, alpha
// and ratio, elements a list does not hold).
#include "scriptfixture.h"

#include "script/arrayclass.h"
#include "script/clip.h"
#include "script/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

using namespace swf::script;

namespace {

struct Drawing : ::testing::Test
{
    Drawing() : stage(scripttest::movieOf(6, {testmovie::showFrame()})) {}
    Engine &e() { return *stage.engine; }
    Value root() { return Value(static_cast<Object *>(e().rootClip())); }
    void call(const char *method, std::vector<Value> args) { e().callMethod(root(), method, args); }
    Value array(std::initializer_list<Value> values)
    {
        const std::vector<Value> list(values);
        return Value(static_cast<Object *>(makeArray(e(), list)));
    }
    Value object(std::initializer_list<std::pair<const char *, Value>> members)
    {
        Object *o = e().makeObject();
        for (const auto &[k, v] : members)
            o->set(e(), k, v);
        return Value(o);
    }
    Value boxMatrix()
    {
        return object({{"matrixType", Value("box")}, {"x", Value(0)}, {"y", Value(0)}, {"w", Value(100)},
                       {"h", Value(100)}, {"r", Value(0)}});
    }
    // The fill the drawing's last style table holds (nullopt for none).
    std::optional<swf::FillStyle> currentFill()
    {
        const swf::DisplayObject *obj = stage.player->level(0);
        std::optional<swf::FillStyle> found;
        if (!obj->drawing)
            return found;
        for (const swf::ShapeRecord &r : obj->drawing->shape.records) {
            if (const auto *sc = std::get_if<swf::StyleChangeRecord>(&r); sc && sc->stateNewStyles)
                found = sc->fillStyles.empty() ? std::nullopt : std::optional(sc->fillStyles.front());
        }
        return found;
    }
    scripttest::Stage stage;
};

// A red fill, then beginGradientFill with the case's arguments: the fill that follows.
TEST_F(Drawing, GradientArgumentsMakeTheFillOrLeaveIt)
{
    enum class Outcome { Kept, Ended, Gradient };
    const struct
    {
        const char *name;
        std::function<std::vector<Value>(Drawing &)> args;
        Outcome outcome;
    } cases[] = {
        {"five arguments", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff), Value(0xff00)}), d.array({Value(100), Value(100)}), d.array({Value(0), Value(255)}), d.boxMatrix()}; }, Outcome::Gradient},
        {"radial", [](Drawing &d) { return std::vector<Value>{Value("radial"), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix()}; }, Outcome::Gradient},
        {"the eight of later players", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix(), Value("pad"), Value("RGB"), Value(0)}; }, Outcome::Gradient},
        {"nine arguments", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix(), Value("pad"), Value("RGB"), Value(0), Value("x")}; }, Outcome::Kept},
        {"no matrix", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)})}; }, Outcome::Kept},
        {"type in capitals", [](Drawing &d) { return std::vector<Value>{Value("Radial"), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix()}; }, Outcome::Kept},
        {"type null", [](Drawing &d) { return std::vector<Value>{Value::null(), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix()}; }, Outcome::Kept},
        {"type undefined ends the fill", [](Drawing &d) { return std::vector<Value>{Value(), d.array({Value(0xff)}), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix()}; }, Outcome::Ended},
        {"no arguments end the fill", [](Drawing &) { return std::vector<Value>{}; }, Outcome::Ended},
        {"ratios shorter", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff), Value(0xff00)}), d.array({Value(100), Value(100)}), d.array({Value(255)}), d.boxMatrix()}; }, Outcome::Kept},
        {"colours longer", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff), Value(0xff00), Value(0)}), d.array({Value(100), Value(100)}), d.array({Value(0), Value(255)}), d.boxMatrix()}; }, Outcome::Kept},
        {"ratio below 0", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff), Value(0xff00)}), d.array({Value(100), Value(100)}), d.array({Value(-1), Value(255)}), d.boxMatrix()}; }, Outcome::Kept},
        {"ratio past 255", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({Value(0xff), Value(0xff00)}), d.array({Value(100), Value(100)}), d.array({Value(0), Value(256)}), d.boxMatrix()}; }, Outcome::Kept},
        {"colours not a list", [](Drawing &d) { return std::vector<Value>{Value("linear"), Value(0xff), d.array({Value(100)}), d.array({Value(0)}), d.boxMatrix()}; }, Outcome::Kept},
        {"empty lists", [](Drawing &d) { return std::vector<Value>{Value("linear"), d.array({}), d.array({}), d.array({}), d.boxMatrix()}; }, Outcome::Gradient},
    };
    for (const auto &c : cases) {
        call("clear", {});
        call("beginFill", {Value(0xff0000)});
        call("beginGradientFill", c.args(*this));
        call("lineTo", {Value(50), Value(50)});
        const std::optional<swf::FillStyle> fill = currentFill();
        switch (c.outcome) {
        case Outcome::Kept:
            ASSERT_TRUE(fill) << c.name;
            EXPECT_EQ(fill->type, swf::FillStyleType::Solid) << c.name;
            EXPECT_EQ(fill->color.r, 255) << c.name;
            break;
        case Outcome::Ended:
            EXPECT_FALSE(fill) << c.name;
            break;
        case Outcome::Gradient:
            ASSERT_TRUE(fill) << c.name;
            EXPECT_NE(fill->type, swf::FillStyleType::Solid) << c.name;
            break;
        }
    }
}

// Each stop's values as the lists give them: colours only from numbers, alphas held to 0..100,
// ratios cut to whole numbers.
TEST_F(Drawing, GradientStopsConvertEachValue)
{
    const struct
    {
        const char *name;
        Value colour, alpha, ratio;
        swf::Rgba rgba;
        int ratioOut;
    } cases[] = {
        {"plain", Value(0x102030), Value(100), Value(7), {0x10, 0x20, 0x30, 255}, 7},
        {"colour past 24 bits", Value(-1), Value(100), Value(0), {255, 255, 255, 255}, 0},
        {"colour as a string", Value("255"), Value(100), Value(0), {0, 0, 0, 255}, 0},
        {"colour undefined", Value(), Value(100), Value(0), {0, 0, 0, 255}, 0},
        {"alpha held to 100", Value(0xff), Value(255), Value(0), {0, 0, 255, 255}, 0},
        {"alpha held to 0", Value(0xff), Value(-10), Value(0), {0, 0, 255, 0}, 0},
        {"alpha undefined", Value(0xff), Value(), Value(0), {0, 0, 255, 0}, 0},
        {"half alpha", Value(0xff), Value(50), Value(0), {0, 0, 255, 127}, 0},
        {"ratio cut down", Value(0xff), Value(100), Value(255.9), {0, 0, 255, 255}, 255},
        {"ratio cut up", Value(0xff), Value(100), Value(-0.99), {0, 0, 255, 255}, 0},
        {"ratio not a number", Value(0xff), Value(100), Value(std::nan("")), {0, 0, 255, 255}, 0},
        {"ratio undefined", Value(0xff), Value(100), Value(), {0, 0, 255, 255}, 0},
    };
    for (const auto &c : cases) {
        call("clear", {});
        call("beginGradientFill", {Value("linear"), array({c.colour}), array({c.alpha}), array({c.ratio}), boxMatrix()});
        const std::optional<swf::FillStyle> fill = currentFill();
        ASSERT_TRUE(fill) << c.name;
        ASSERT_EQ(fill->gradient.records.size(), 1u) << c.name;
        const swf::GradRecord &g = fill->gradient.records[0];
        EXPECT_EQ(g.color, c.rgba) << c.name;
        EXPECT_EQ(g.ratio, c.ratioOut) << c.name;
    }
    // An object's own valueOf is not asked for a colour.
    Object *red = e().makeObject();
    red->set(e(), "valueOf", Value(static_cast<Object *>(e().makeNative("valueOf", [](NativeCall &) { return Value(0xff0000); }))));
    call("clear", {});
    call("beginGradientFill", {Value("linear"), array({Value(red)}), array({Value(100)}), array({Value(0)}), boxMatrix()});
    ASSERT_TRUE(currentFill());
    EXPECT_EQ(currentFill()->gradient.records.at(0).color, (swf::Rgba{0, 0, 0, 255}));
}

// A list without an element (an object with a length but no members) leaves the value the stop
// read before: an alpha takes the colour's number, a ratio the alpha's; a colour is black.
TEST_F(Drawing, MissingElementsTakeTheStopsPreviousValue)
{
    const Value holes = object({{"length", Value(2)}});
    call("beginGradientFill", {Value("linear"), array({Value(64), Value(0xff0000)}), holes,
                               array({Value(0), Value(255)}), boxMatrix()});
    std::optional<swf::FillStyle> fill = currentFill();
    ASSERT_TRUE(fill);
    ASSERT_EQ(fill->gradient.records.size(), 2u);
    EXPECT_EQ(fill->gradient.records[0].color.a, 163); // 64 %
    EXPECT_EQ(fill->gradient.records[1].color.a, 255); // held to 100 %

    call("clear", {});
    call("beginGradientFill", {Value("linear"), array({Value(0xff), Value(0xff00)}), array({Value(40), Value(90)}),
                               holes, boxMatrix()});
    fill = currentFill();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->gradient.records.at(0).ratio, 40);
    EXPECT_EQ(fill->gradient.records.at(1).ratio, 90);

    call("clear", {});
    call("beginGradientFill", {Value("linear"), holes, array({Value(100), Value(50)}), array({Value(0), Value(255)}),
                               boxMatrix()});
    fill = currentFill();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->gradient.records.at(1).color, (swf::Rgba{0, 0, 0, 127}));
}

// The lists' lengths are read once to count the stops, then again for each element: a colour
// list whose length falls as it is read has no colours for the later stops, which are black.
TEST_F(Drawing, ElementsPastALengthThatFallsAreEmpty)
{
    auto falling = [&]() {
        Object *length = e().makeObject();
        length->set(e(), "n", Value(4));
        length->set(e(), "valueOf", Value(static_cast<Object *>(e().makeNative("valueOf", [](NativeCall &call) {
                        Object *self = call.thisObject();
                        const double n = toNumber(call.engine, self->get(call.engine, "n"), 6);
                        self->set(call.engine, "n", Value(n - 1));
                        return Value(n);
                    }))));
        return object({{"0", Value(0xff)}, {"1", Value(0xff00)}, {"2", Value(0xff)}, {"3", Value(0xff00)},
                       {"length", Value(length)}});
    };
    const Value colours = falling();
    call("beginGradientFill", {Value("linear"), colours, array({Value(100), Value(100), Value(100), Value(100)}),
                               array({Value(0), Value(50), Value(100), Value(150)}), boxMatrix()});
    const std::optional<swf::FillStyle> fill = currentFill();
    ASSERT_TRUE(fill);
    // Read as 4 to count, then as 3, 2, 1 and 0 for the elements 0 to 3.
    ASSERT_EQ(fill->gradient.records.size(), 4u);
    EXPECT_EQ(fill->gradient.records[0].color, (swf::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(fill->gradient.records[1].color, (swf::Rgba{0, 255, 0, 255}));
    EXPECT_EQ(fill->gradient.records[2].color, (swf::Rgba{0, 0, 0, 255})); // the alpha is the list's own
    EXPECT_EQ(fill->gradient.records[3].color, (swf::Rgba{0, 0, 0, 255}));
}

// At most 15 stops are kept, as a shape's gradient holds.
TEST_F(Drawing, GradientsKeepFifteenStops)
{
    std::vector<Value> c, a, r;
    for (int i = 0; i < 20; ++i) {
        c.push_back(Value(i));
        a.push_back(Value(100));
        r.push_back(Value(i * 10));
    }
    auto list = [&](const std::vector<Value> &v) { return Value(static_cast<Object *>(makeArray(e(), v))); };
    call("beginGradientFill", {Value("linear"), list(c), list(a), list(r), boxMatrix()});
    const std::optional<swf::FillStyle> fill = currentFill();
    ASSERT_TRUE(fill);
    ASSERT_EQ(fill->gradient.records.size(), 15u);
    EXPECT_EQ(fill->gradient.records[14].ratio, 140);
}

} // namespace
