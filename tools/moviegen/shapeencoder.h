#pragma once

#include "vectorart.h"

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <variant>

namespace moviegen {

// A shape as the format stores it, before the writer turns it into bits. Coordinates are twips.

struct Colour
{
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Colour &) const = default;
};

struct Affine // x' = a·x + c·y + tx; y' = b·x + d·y + ty (twips)
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct GradientStop
{
    std::uint8_t ratio = 0;
    Colour colour;
};

struct Fill
{
    enum class Kind { Solid, Linear, Radial, ClippedBitmap };
    Kind kind = Kind::Solid;
    Colour colour;
    QList<GradientStop> stops;
    Affine matrix;
    std::uint16_t bitmapId = 0;
};

struct Line
{
    std::uint16_t width = 20;
    Colour colour;
};

struct StyleChange
{
    bool newStyles = false; // starts a new layer: the layer's styles replace the previous ones
    bool hasMove = false;
    int moveX = 0, moveY = 0;
    bool hasFill0 = false, hasFill1 = false, hasLine = false;
    int fill0 = 0, fill1 = 0, line = 0; // 1-based within the current layer, 0 for none
};

struct StraightEdge
{
    int dx = 0, dy = 0;
};

struct CurvedEdge
{
    int controlDx = 0, controlDy = 0, anchorDx = 0, anchorDy = 0;
};

using ShapeRecord = std::variant<StyleChange, StraightEdge, CurvedEdge>;

// A style layer: its fills and lines, and the records that use them. The first layer's styles
// are the shape's own; each later one begins with a style change that carries newStyles.
struct ShapeLayer
{
    QList<Fill> fills;
    QList<Line> lines;
};

struct EncodedShape
{
    QRect bounds; // twips, line widths included
    QList<ShapeLayer> layers;
    QList<ShapeRecord> records; // the StyleChange records with newStyles mark where each layer begins
    bool needsAlpha = false;    // some colour is not opaque
    bool needsLayers = false;   // more than one layer
};

struct EncodeOptions
{
    double toleranceTwips = 2.0; // how far a quadratic may stray from the cubic it stands for
    bool allowLayers = true;     // false: everything in one layer, painter order not kept where paths overlap
};

struct EncodeResult
{
    EncodedShape shape;
    QString error;
};

// Turns a drawing (pixels) into shape records (twips). Fills go on the left of each edge with
// rings oriented so that the filled side is the left side at every nesting depth, so even-odd
// and non-zero fillers agree. Overlapping paths are kept in painter order by putting them in
// separate layers.
EncodeResult encodeDrawing(const Drawing &drawing, const EncodeOptions &options = {});

// Glyph outlines: one fill, no lines, coordinates already in font units. A glyph's records
// start with a style change that selects fill 1 on the left.
QList<ShapeRecord> encodeGlyph(const QPainterPath &path, double toleranceUnits = 1.0);

// A cubic Bézier approximated by quadratic ones within the tolerance (same units as the
// points). Each quadratic is {control, end}; the first starts at p0.
QList<std::pair<QPointF, QPointF>> cubicToQuadratics(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double tolerance);

} // namespace moviegen
