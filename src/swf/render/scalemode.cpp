/*
 * Parses scale mode names and builds the transform from stage twips to viewport pixels. The mode
 * decides only the two scale factors; the centring afterwards is common to all modes.
 */
#include "scalemode.h"

#include <QString>

#include <algorithm>

namespace swf {

std::optional<ScaleMode> scaleModeFromString(QStringView text)
{
    const QString t = text.trimmed().toString().toLower();
    if (t == QLatin1String("exactfit"))
        return ScaleMode::ExactFit;
    if (t == QLatin1String("showall"))
        return ScaleMode::ShowAll;
    if (t == QLatin1String("noborder"))
        return ScaleMode::NoBorder;
    if (t == QLatin1String("noscale"))
        return ScaleMode::NoScale;
    return std::nullopt;
}

QTransform stageTransform(const Rect &stage, const QSizeF &viewport, ScaleMode mode)
{
    const double stageW = stage.width().toPixels();
    const double stageH = stage.height().toPixels();
    const double toPixels = 1.0 / Twips::perPixel;
    QTransform t;
    // A stage or viewport without area would divide by zero or collapse the picture, so only the
    // twip to pixel conversion is applied, with no centring.
    if (stageW <= 0 || stageH <= 0 || viewport.isEmpty()) {
        t.scale(toPixels, toPixels);
        return t;
    }
    double sx = 1, sy = 1;
    switch (mode) {
    case ScaleMode::ExactFit:
        sx = viewport.width() / stageW;
        sy = viewport.height() / stageH;
        break;
    case ScaleMode::ShowAll:
        // The smaller ratio keeps the whole stage visible. A 550x400 stage in 1100x600 gives
        // min(2, 1.5) = 1.5 and side margins of 137.5; NoBorder takes 2, so oy becomes -100 and
        // top and bottom are cut.
        sx = sy = std::min(viewport.width() / stageW, viewport.height() / stageH);
        break;
    case ScaleMode::NoBorder:
        sx = sy = std::max(viewport.width() / stageW, viewport.height() / stageH);
        break;
    case ScaleMode::NoScale:
        break;
    }
    const double ox = (viewport.width() - stageW * sx) / 2.0;
    const double oy = (viewport.height() - stageH * sy) / 2.0;
    // QTransform composes left to right: first undo the stage origin, then scale, then centre.
    t = QTransform::fromTranslate(-stage.xMin.value, -stage.yMin.value) * QTransform::fromScale(sx * toPixels, sy * toPixels)
        * QTransform::fromTranslate(ox, oy);
    return t;
}

} // namespace swf
