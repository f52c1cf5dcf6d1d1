#pragma once

#include "format/types.h"

#include <QSizeF>
#include <QStringView>
#include <QTransform>

#include <optional>

namespace swf {

// How the stage is fitted into a viewport of another size. The movie is centred in all of them.
enum class ScaleMode : uint8_t {
    ExactFit, // stretched to fill, proportions lost
    ShowAll,  // whole and in proportion; margins at two sides
    NoBorder, // fills the viewport in proportion; two sides cut off
    NoScale,  // 1:1
};

// "ExactFit", "ShowAll", "NoBorder", "NoScale" in any case; nothing for anything else.
std::optional<ScaleMode> scaleModeFromString(QStringView text);

// Maps stage coordinates (twips) to viewport pixels.
QTransform stageTransform(const Rect &stage, const QSizeF &viewport, ScaleMode mode);

} // namespace swf
