/*
 * Converts painted vector paths into shape records: style changes followed by straight and
 * quadratic edges on an integer grid. encodeDrawing scales the art to twips, sorts its paths into
 * layers with their own fill and line tables and passes outlines to a RecordWriter; encodeGlyph
 * does the same for a single-fill outline in its own units. Both take filled areas from fillRings,
 * which splits a path into rings and turns each the right way round. The writer remembers position
 * and styles between calls, so subpaths must reach it in drawing order. A gradient that cannot be
 * expressed stops encodeDrawing with an error text.
 */
#include "shapeencoder.h"

#include <QGradient>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace moviegen {
namespace {

// A subpath as absolute points: every segment starts where the previous one ended.
struct Segment
{
    bool cubic = false;
    QPointF c1, c2, end; // c1, c2 only for cubics
};

struct Subpath
{
    QPointF start;
    QList<Segment> segments;
    bool closed = false;
};

// Splits a path at its moves. Drawing before any move starts at the origin. Subpaths without
// segments are dropped, which lets the other functions here call segments.last() freely.
QList<Subpath> subpathsOf(const QPainterPath &path)
{
    QList<Subpath> result;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            result.append({QPointF(e.x, e.y), {}, false});
            break;
        case QPainterPath::LineToElement:
            if (result.isEmpty())
                result.append({QPointF(0, 0), {}, false});
            result.last().segments.append({false, {}, {}, QPointF(e.x, e.y)});
            break;
        case QPainterPath::CurveToElement: {
            if (result.isEmpty())
                result.append({QPointF(0, 0), {}, false});
            // A cubic takes three elements: this one holds the first control point, the next two
            // the second control point and the end. The index then skips those two.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            result.last().segments.append({true, QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y)});
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    result.removeIf([](const Subpath &s) { return s.segments.isEmpty(); });
    // Closed means that the last segment comes back to the start; nothing is added here to close
    // an open subpath.
    for (Subpath &s : result)
        s.closed = s.segments.last().end == s.start;
    return result;
}

// Walks the segments backwards, each ending where it used to start, and swaps the control points
// of cubics. Start A with segments to B and C becomes start C with segments to B and A. The
// subpath must have at least one segment.
Subpath reversed(const Subpath &s)
{
    Subpath r;
    r.closed = s.closed;
    r.start = s.segments.last().end;
    for (qsizetype i = s.segments.size() - 1; i >= 0; --i) {
        const Segment &seg = s.segments[i];
        const QPointF from = i == 0 ? s.start : s.segments[i - 1].end;
        r.segments.append({seg.cubic, seg.c2, seg.c1, from});
    }
    return r;
}

// Replaces curves with short lines. The polygon serves only for the area and containment tests in
// fillRings; the records are made from the curves themselves.
QPolygonF flattened(const Subpath &s)
{
    QPainterPath p(s.start);
    for (const Segment &seg : s.segments) {
        if (seg.cubic)
            p.cubicTo(seg.c1, seg.c2, seg.end);
        else
            p.lineTo(seg.end);
    }
    const QList<QPolygonF> polys = p.toSubpathPolygons();
    return polys.isEmpty() ? QPolygonF() : polys.first();
}

// Twice the signed area; positive for a ring that turns clockwise on a y-down screen.
double signedArea(const QPolygonF &poly)
{
    double sum = 0;
    for (qsizetype i = 0; i < poly.size(); ++i) {
        const QPointF a = poly[i];
        // The modulo closes the ring, and a repeated closing point adds nothing. The square (0,0),
        // (1,0), (1,1), (0,1) sums to 2, twice its area, and is clockwise on screen.
        const QPointF b = poly[(i + 1) % poly.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

// The path's filled region described by non-crossing rings, each turned so the filled side
// lies on its left (screen, y down): outer rings counter-clockwise, holes clockwise.
QList<Subpath> fillRings(QPainterPath path)
{
    QList<Subpath> rings = subpathsOf(path);
    if (path.fillRule() == Qt::WindingFill && rings.size() > 1) {
        QPainterPath evenOdd = path;
        evenOdd.setFillRule(Qt::OddEvenFill);
        // Compares the areas filled under the two rules. Where they agree, the nesting count below
        // describes the fill correctly and the original curves are kept. The bounding box of the
        // difference must exceed one square unit, so that tiny numerical leftovers do not cause a
        // merge.
        const QRectF diff = evenOdd.subtracted(path).boundingRect() | path.subtracted(evenOdd).boundingRect();
        if (diff.width() * diff.height() > 1.0) {
            // Overlapping parts that wind the same way: merge them into plain outlines.
            QPainterPath simple = path.simplified();
            rings = subpathsOf(simple);
        }
    }
    for (Subpath &ring : rings) {
        if (!ring.closed) {
            // A fill closes open subpaths implicitly, but the records need the closing edge
            // spelled out.
            ring.segments.append({false, {}, {}, ring.start});
            ring.closed = true;
        }
    }
    QList<QPolygonF> polys;
    for (const Subpath &ring : rings)
        polys.append(flattened(ring));
    QList<Subpath> result;
    for (qsizetype i = 0; i < rings.size(); ++i) {
        // Rings without area fill nothing and have no usable direction, so they are left out. The
        // result can therefore hold fewer rings than the path has subpaths.
        if (polys[i].size() < 3)
            continue;
        const double area = signedArea(polys[i]);
        if (std::abs(area) < 1e-9)
            continue;
        // A point just beside the ring's first edge stands for the ring when counting how many
        // other rings enclose it.
        const QPointF probe = (polys[i][0] + polys[i][1]) / 2;
        int depth = 0;
        for (qsizetype j = 0; j < rings.size(); ++j) {
            if (j != i && polys[j].size() >= 3 && polys[j].containsPoint(probe, Qt::OddEvenFill))
                ++depth;
        }
        // An even depth is an outer edge, an odd one a hole. In a ring-shaped letter the outer
        // outline has depth 0 and turns counter-clockwise, the inner one has depth 1 and turns
        // clockwise; an island inside the hole has depth 2 and turns like the outer one.
        const bool wantClockwise = depth % 2 == 1;
        const bool isClockwise = area > 0;
        result.append(wantClockwise == isClockwise ? rings[i] : reversed(rings[i]));
    }
    return result;
}

// Appends records to a list that it does not own and that must outlive it. The remembered position
// is the rounded one, and edges are differences between rounded points, so rounding errors do not
// add up: steps of 0.4 from 0 pass through 0, 1 and 1, whereas rounding each step alone would
// never move.
class RecordWriter
{
public:
    explicit RecordWriter(QList<ShapeRecord> &records, double tolerance)
        : m_records(records), m_tolerance(tolerance) {}

    // Starts a subpath with the given styles (1-based within the layer, 0 for none).
    void begin(QPointF start, int fill0, int fill1, int line, bool newStyles = false)
    {
        StyleChange change;
        change.newStyles = newStyles;
        change.hasMove = true;
        const QPoint p = rounded(start);
        change.moveX = p.x();
        change.moveY = p.y();
        // A style is named only when it differs from the current one. New style tables make old
        // indices meaningless, so all three are then named, even when the numbers are the same.
        if (newStyles || fill0 != m_fill0) {
            change.hasFill0 = true;
            change.fill0 = fill0;
        }
        if (newStyles || fill1 != m_fill1) {
            change.hasFill1 = true;
            change.fill1 = fill1;
        }
        if (newStyles || line != m_line) {
            change.hasLine = true;
            change.line = line;
        }
        m_fill0 = fill0;
        m_fill1 = fill1;
        m_line = line;
        m_records.append(change);
        m_pos = p;
    }

    void setLine(int line)
    {
        if (line == m_line)
            return;
        StyleChange change;
        change.hasLine = true;
        change.line = line;
        m_line = line;
        m_records.append(change);
    }

    void segment(QPointF from, const Segment &seg)
    {
        if (!seg.cubic) {
            lineTo(seg.end);
            return;
        }
        // The curve is split from its exact start, not from the rounded position, so that rounding
        // does not bend it.
        for (const auto &[control, end] : cubicToQuadratics(from, seg.c1, seg.c2, seg.end, m_tolerance))
            quadTo(control, end);
    }

    void subpath(const Subpath &s)
    {
        QPointF from = s.start;
        for (const Segment &seg : s.segments) {
            segment(from, seg);
            from = seg.end;
        }
    }

private:
    static QPoint rounded(QPointF p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

    void lineTo(QPointF to)
    {
        const QPoint p = rounded(to);
        // An edge that rounds to no movement is dropped; the position stays, and the next edge
        // covers the remainder.
        if (p == m_pos)
            return;
        m_records.append(StraightEdge{p.x() - m_pos.x(), p.y() - m_pos.y()});
        m_pos = p;
    }

    void quadTo(QPointF control, QPointF to)
    {
        const QPoint c = rounded(control);
        const QPoint p = rounded(to);
        if (p == m_pos && c == m_pos)
            return;
        // With its control point on either end a quadratic is a straight line, which the shorter
        // record describes. A curve that returns to its start over a distant control point is
        // kept.
        if (c == m_pos || c == p) {
            lineTo(to);
            return;
        }
        // The control point is relative to the current position, the end to the control point.
        // From (0,0) over (10,0) to (10,10) this gives 10, 0, 0, 10.
        m_records.append(CurvedEdge{c.x() - m_pos.x(), c.y() - m_pos.y(), p.x() - c.x(), p.y() - c.y()});
        m_pos = p;
    }

    QList<ShapeRecord> &m_records;
    double m_tolerance;
    QPoint m_pos;
    int m_fill0 = 0, m_fill1 = 0, m_line = 0;
};

// Opacity is folded into alpha alone; red, green and blue are not premultiplied. Half alpha at
// half opacity gives 63.75, stored as 64.
Colour colourOf(const QColor &c, qreal opacity)
{
    return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()),
            std::uint8_t(std::clamp(int(std::lround(c.alphaF() * opacity * 255)), 0, 255))};
}

Affine affineOf(const QTransform &t)
{
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

// Fills in `fill` and returns an empty string, or returns the reason why the brush cannot be
// expressed. A brush without a gradient counts as its plain colour.
QString fillOf(const PaintedPath &painted, Fill &fill)
{
    const QBrush &brush = painted.brush;
    const QGradient *gradient = brush.gradient();
    if (!gradient) {
        fill.kind = Fill::Kind::Solid;
        fill.colour = colourOf(brush.color(), painted.opacity);
        return {};
    }
    const QGradientStops stops = gradient->stops();
    if (stops.size() > 8)
        return QStringLiteral("a gradient may have at most 8 stops");
    int last = 0;
    for (const auto &[position, colour] : stops) {
        // Ratios must not fall from one stop to the next, so each is at least the previous one.
        // Positions 0, 0.5 and 1 become 0, 128 and 255.
        const int ratio = std::clamp(std::max(last, int(std::lround(position * 255))), 0, 255);
        fill.stops.append({std::uint8_t(ratio), colourOf(colour, painted.opacity)});
        last = ratio;
    }
    // QTransform products apply the left factor first: gradient space to art, then art to twips.
    const QTransform toTwips = painted.gradientToArt * QTransform::fromScale(20, 20);
    if (gradient->type() == QGradient::LinearGradient) {
        const auto *linear = static_cast<const QLinearGradient *>(gradient);
        const QPointF s = linear->start();
        const QPointF e = linear->finalStop();
        const QPointF w = (e - s) / 32768.0;
        const QPointF mid = (s + e) / 2;
        if (w.isNull())
            return QStringLiteral("a linear gradient needs distinct ends");
        // Gradients are defined on a square from -16384 to 16384 in both directions. This maps its
        // left edge to the start and its right edge to the final stop: x = -16384 gives mid - (e -
        // s) / 2 = s. The second row is the same vector turned by 90 degrees, which keeps the
        // colour bands at right angles to the line.
        const QTransform square(w.x(), w.y(), -w.y(), w.x(), mid.x(), mid.y());
        fill.kind = Fill::Kind::Linear;
        fill.matrix = affineOf(square * toTwips);
        return {};
    }
    if (gradient->type() == QGradient::RadialGradient) {
        const auto *radial = static_cast<const QRadialGradient *>(gradient);
        // The circle of radius 16384 in the gradient square lands on the gradient's own radius.
        const double k = radial->centerRadius() / 16384.0;
        if (k <= 0)
            return QStringLiteral("a radial gradient needs a radius");
        const QTransform square(k, 0, 0, k, radial->center().x(), radial->center().y());
        fill.kind = Fill::Kind::Radial;
        fill.matrix = affineOf(square * toTwips);
        return {};
    }
    return QStringLiteral("only linear and radial gradients are supported");
}

// Only solid fills are shared; a gradient gets its own table entry each time.
bool sameFill(const Fill &a, const Fill &b)
{
    return a.kind == Fill::Kind::Solid && b.kind == Fill::Kind::Solid && a.colour == b.colour;
}

} // namespace

// Returns control and end points in order along the curve; each piece starts where the previous
// one ended, the first at p0. The last end is p3 itself.
QList<std::pair<QPointF, QPointF>> cubicToQuadratics(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double tolerance)
{
    QList<std::pair<QPointF, QPointF>> out;
    // The distance between a cubic and the quadratic with control (3(p1+p2) − (p0+p3))/4 is at
    // most √3/36 · |p3 − 3p2 + 3p1 − p0|; split in halves until that is small enough.
    struct Piece { QPointF a, b, c, d; int depth; };
    QList<Piece> stack{{p0, p1, p2, p3, 0}};
    while (!stack.isEmpty()) {
        const Piece piece = stack.takeLast();
        const QPointF v = piece.d - 3 * piece.c + 3 * piece.b - piece.a;
        const double error = std::sqrt(3.0) / 36.0 * std::hypot(v.x(), v.y());
        // Halving a cubic cuts the error to an eighth. A third difference of length 100 gives
        // 4.81, then 0.60 after one split, so a tolerance of 1 yields two quadratics. The depth
        // limit guarantees an end for a tolerance that cannot be reached.
        if (error <= tolerance || piece.depth >= 16) {
            out.append(std::make_pair((3 * (piece.b + piece.c) - (piece.a + piece.d)) / 4, piece.d));
            continue;
        }
        const QPointF ab = (piece.a + piece.b) / 2, bc = (piece.b + piece.c) / 2, cd = (piece.c + piece.d) / 2;
        const QPointF abc = (ab + bc) / 2, bcd = (bc + cd) / 2, mid = (abc + bcd) / 2;
        // Second half pushed first so the first half comes out first.
        stack.append({mid, bcd, cd, piece.d, piece.depth + 1});
        stack.append({piece.a, ab, abc, mid, piece.depth + 1});
    }
    return out;
}

// On failure `error` is set and the shape is only partly built, so callers must look at the error
// first. An empty drawing gives one empty layer and no records.
EncodeResult encodeDrawing(const Drawing &drawing, const EncodeOptions &options)
{
    EncodeResult result;
    EncodedShape &shape = result.shape;
    RecordWriter writer(shape.records, options.toleranceTwips);
    const QTransform toTwips = QTransform::fromScale(20, 20);
    QList<QRectF> layerBoxes;
    QRectF bounds;
    bool startNewLayer = true;

    for (const PaintedPath &painted : drawing) {
        const QPainterPath path = toTwips.map(painted.path);
        const bool filled = painted.brush.style() != Qt::NoBrush;
        const bool stroked = painted.pen.style() != Qt::NoPen;
        // A stroke is at least one twip wide, even with a pen width of 0. Half of it lies on each
        // side of the path, so the box grows by that much.
        const double lineWidth = stroked ? std::max(1.0, painted.penWidth * 20) : 0;
        const QRectF box = path.controlPointRect().adjusted(-lineWidth / 2, -lineWidth / 2, lineWidth / 2, lineWidth / 2);
        bounds = bounds.isNull() ? box : bounds.united(box);

        if (!shape.layers.isEmpty() && options.allowLayers) {
            // A path whose box meets one already in the current layer opens a new layer, so that
            // it paints over the earlier one. Boxes only approximate the paths, so some that never
            // touch are separated as well. Without allowLayers everything stays in the first
            // layer.
            for (const QRectF &other : layerBoxes) {
                if (other.intersects(box)) {
                    startNewLayer = true;
                    break;
                }
            }
        }
        if (startNewLayer) {
            shape.layers.append(ShapeLayer{});
            layerBoxes.clear();
        }
        // Taken after the append above, which may move the list's elements.
        ShapeLayer &layer = shape.layers.last();
        layerBoxes.append(box);

        int fillIndex = 0;
        if (filled) {
            Fill fill;
            if (QString error = fillOf(painted, fill); !error.isEmpty()) {
                result.error = error;
                return result;
            }
            if (fill.colour.a != 255 || std::any_of(fill.stops.cbegin(), fill.stops.cend(), [](const GradientStop &s) { return s.colour.a != 255; }))
                shape.needsAlpha = true;
            // Table indices are 1-based because 0 means no fill; the search ends at the first
            // match.
            for (qsizetype i = 0; i < layer.fills.size() && fillIndex == 0; ++i) {
                if (sameFill(layer.fills[i], fill))
                    fillIndex = int(i) + 1;
            }
            if (fillIndex == 0) {
                layer.fills.append(fill);
                fillIndex = int(layer.fills.size());
            }
        }
        int lineIndex = 0;
        if (stroked) {
            Line line;
            line.width = std::uint16_t(std::clamp(int(std::lround(lineWidth)), 1, 65535));
            line.colour = colourOf(painted.pen.color(), painted.opacity);
            if (line.colour.a != 255)
                shape.needsAlpha = true;
            for (qsizetype i = 0; i < layer.lines.size() && lineIndex == 0; ++i) {
                if (layer.lines[i].width == line.width && layer.lines[i].colour == line.colour)
                    lineIndex = int(i) + 1;
            }
            if (lineIndex == 0) {
                layer.lines.append(line);
                lineIndex = int(layer.lines.size());
            }
        }

        // Only the first subpath written in a layer announces new style tables, and not in the
        // first layer, whose tables apply from the start.
        bool layerStart = startNewLayer;
        startNewLayer = false;
        const QList<Subpath> outlines = subpathsOf(path);
        if (filled) {
            const QList<Subpath> rings = fillRings(path);
            // Rings that are the path's own subpaths can carry the stroke as well; merged rings
            // cannot, and the stroke then follows the original outlines separately.
            const bool ringsAreOutlines = rings.size() == outlines.size()
                && std::all_of(outlines.cbegin(), outlines.cend(), [](const Subpath &s) { return s.closed; });
            // When rings and outlines match, one pass over each edge sets both fill and stroke. An
            // open outline rules this out, as the edge that closes its fill would be stroked too.
            const int ringLine = ringsAreOutlines ? lineIndex : 0;
            for (const Subpath &ring : rings) {
                writer.begin(ring.start, fillIndex, 0, ringLine, layerStart && shape.layers.size() > 1);
                layerStart = false;
                writer.subpath(ring);
            }
            if (stroked && !ringsAreOutlines) {
                for (const Subpath &outline : outlines) {
                    writer.begin(outline.start, 0, 0, lineIndex, layerStart && shape.layers.size() > 1);
                    layerStart = false;
                    writer.subpath(outline);
                }
            }
        } else if (stroked) {
            for (const Subpath &outline : outlines) {
                writer.begin(outline.start, 0, 0, lineIndex, layerStart && shape.layers.size() > 1);
                layerStart = false;
                writer.subpath(outline);
            }
        }
    }
    if (shape.layers.isEmpty())
        shape.layers.append(ShapeLayer{});
    shape.needsLayers = shape.layers.size() > 1;
    // Rounds outwards so that nothing is cut off: -10.5 to 30.2 becomes -11 to 31. The rectangle
    // is made from its corners, so right() returns 31, while width() counts one more than the
    // distance.
    shape.bounds = QRect(QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
                         QPoint(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom()))));
    return result;
}

// Coordinates are rounded in the path's own units, without the scaling to twips, and the tolerance
// is in those units too. A path without area, such as a space, gives no records.
QList<ShapeRecord> encodeGlyph(const QPainterPath &path, double toleranceUnits)
{
    QList<ShapeRecord> records;
    RecordWriter writer(records, toleranceUnits);
    bool first = true;
    for (const Subpath &ring : fillRings(path)) {
        // Later rings carry just a move, since the writer finds fill 1 already set.
        writer.begin(ring.start, 1, 0, 0, false);
        if (first) {
            // A glyph's first style change must name fill 1 even though nothing was set before.
            auto &change = std::get<StyleChange>(records.last());
            change.hasFill0 = true;
            change.fill0 = 1;
            first = false;
        }
        writer.subpath(ring);
    }
    return records;
}

} // namespace moviegen
