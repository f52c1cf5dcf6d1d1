#pragma once

#include <QBrush>
#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QTransform>

namespace moviegen {

// One painted path of a vector drawing, in the drawing's pixel coordinates (the painter's
// transform already applied). A gradient brush keeps its own coordinates; gradientToArt maps
// them into the drawing's pixels.
struct PaintedPath
{
    QPainterPath path;
    QBrush brush = Qt::NoBrush;
    QTransform gradientToArt;
    QPen pen = Qt::NoPen;
    qreal penWidth = 0; // in drawing pixels, the transform's scale applied
    qreal opacity = 1;
};

using Drawing = QList<PaintedPath>;

struct DrawingResult
{
    Drawing drawing;
    QString error; // empty on success
};

// Paints an SVG document through a recording paint device and keeps what was painted, in
// painting order. The document's user units become drawing pixels. Text, pictures and clipping
// are refused: drawings are paths only.
DrawingResult drawingFromSvg(const QByteArray &svg);

// Wraps an SVG fragment (elements in pixel units around the origin) into a complete document
// and records it.
DrawingResult drawingFromSvgFragment(const QString &fragment);

} // namespace moviegen
