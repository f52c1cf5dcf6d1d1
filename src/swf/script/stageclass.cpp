// Stage: the size of the view, how the movie is scaled and aligned in it, and onResize.
#include "broadcaster.h"
#include "builtins.h"
#include "engine.h"
#include "inputstate.h"
#include "format/asciicase.h"

#include <cctype>
#include <cmath>

namespace swf::script {

namespace {

class StageObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Stage"; }

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;

    double movieWidth = 550;
    double movieHeight = 400;
    double viewWidth = 0; // 0: not told yet, the movie's own size
    double viewHeight = 0;
    std::string scaleMode = "showAll";
    std::string align;
    bool showMenu = true;
    std::string displayState = "normal";
};

bool StageObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    const bool noScale = scaleMode == "noScale";
    if (engine.sameName(name, "width")) {
        out = Value(noScale && viewWidth > 0 ? viewWidth : movieWidth);
    } else if (engine.sameName(name, "height")) {
        out = Value(noScale && viewHeight > 0 ? viewHeight : movieHeight);
    } else if (engine.sameName(name, "scaleMode")) {
        out = Value(scaleMode);
    } else if (engine.sameName(name, "align")) {
        out = Value(align);
    } else if (engine.sameName(name, "showMenu")) {
        out = Value(showMenu);
    } else if (engine.sameName(name, "displayState")) {
        out = Value(displayState);
    } else {
        return Object::getSpecial(engine, name, out);
    }
    return true;
}

// Scale modes are matched without case; anything else leaves the mode as it was.
std::string canonicalScaleMode(const std::string &s, const std::string &current)
{
    for (const char *mode : {"showAll", "noBorder", "exactFit", "noScale"}) {
        if (swf::equalsIgnoringCase(mode, s))
            return mode;
    }
    return current;
}

bool StageObject::setSpecial(Engine &engine, std::string_view name, const Value &value)
{
    const int version = engine.version();
    if (engine.sameName(name, "width") || engine.sameName(name, "height")) {
        return true; // read-only
    } else if (engine.sameName(name, "scaleMode")) {
        scaleMode = canonicalScaleMode(toString(engine, value, version), scaleMode);
    } else if (engine.sameName(name, "align")) {
        // Any of L, T, R, B in the text, kept in that order.
        const std::string text = toString(engine, value, version);
        align.clear();
        for (char wanted : {'L', 'T', 'R', 'B'}) {
            for (char c : text) {
                if (std::toupper(static_cast<unsigned char>(c)) == wanted) {
                    align += wanted;
                    break;
                }
            }
        }
    } else if (engine.sameName(name, "showMenu")) {
        showMenu = toBoolean(value, version);
    } else if (engine.sameName(name, "displayState")) {
        const std::string text = toString(engine, value, version);
        if (engine.sameName(text, "fullScreen") || engine.sameName(text, "normal"))
            displayState = engine.sameName(text, "normal") ? "normal" : "fullScreen";
    } else {
        return Object::setSpecial(engine, name, value);
    }
    return true;
}

StageObject *stageState(Engine &engine)
{
    return static_cast<StageObject *>(engine.prototypeOf("__stageState"));
}

} // namespace

void setStageViewSize(Engine &engine, double width, double height)
{
    StageObject *stage = stageState(engine);
    if (!stage || (stage->viewWidth == width && stage->viewHeight == height))
        return;
    stage->viewWidth = width;
    stage->viewHeight = height;
    if (stage->scaleMode == "noScale")
        broadcast(engine, stage, "onResize");
}

std::string stageScaleMode(Engine &engine)
{
    StageObject *stage = stageState(engine);
    return stage ? stage->scaleMode : std::string("showAll");
}

std::string stageAlign(Engine &engine)
{
    StageObject *stage = stageState(engine);
    return stage ? stage->align : std::string();
}

void installStageClass(Engine &engine)
{
    auto *stage = engine.heap().make<StageObject>(engine.objectPrototype());
    const Rect frame = engine.player().stageRect();
    stage->movieWidth = std::round(frame.width().toPixels());
    stage->movieHeight = std::round(frame.height().toPixels());
    // Version 5 files see no listener methods on Stage.
    if (engine.version() >= 6)
        initializeBroadcaster(engine, stage);
    engine.setPrototypeOf("__stageState", stage);
    engine.global()->defineOwn("Stage", Value(static_cast<Object *>(stage)), PropFlags::DontEnum);
}

} // namespace swf::script
