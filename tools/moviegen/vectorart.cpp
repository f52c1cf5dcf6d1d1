/*
 * Converts SVG into a list of painted paths by letting Qt's SVG renderer paint onto a device that
 * records instead of drawing. The document is first scanned for content that must be refused, then
 * rendered; the painter passes its state to the engine, which combines it with each path it is
 * handed. Errors do not stop the painting: the first one is kept and returned beside whatever was
 * recorded, so callers must check it before using the drawing.
 */
#include "vectorart.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace moviegen {
namespace {

// Claims all features so that QPainter hands over gradients and transforms as they are rather than
// emulating them. Rectangles, ellipses and lines are not overridden; the base class turns them
// into drawPath or drawPolygon calls.
class RecordingEngine final : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    Drawing drawing;
    QString error;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the flagged parts of the state have changed, so the members must carry the rest over
    // from one call to the next.
    void updateState(const QPaintEngineState &state) override
    {
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyOpacity)
            m_opacity = state.opacity();
        if ((flags & (DirtyClipPath | DirtyClipRegion)) && state.clipOperation() != Qt::NoClip)
            fail(QStringLiteral("clipping is not supported in drawings"));
    }

    // Open paths are fillable too, as filling closes them implicitly; only polylines are recorded
    // without a fill.
    void drawPath(const QPainterPath &path) override { record(path, true); }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (count < 2)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        // Convex polygons fall under the odd-even rule here, which fills them just as the winding
        // rule would.
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        record(path, mode != PolylineMode);
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override
    {
        fail(QStringLiteral("pictures are not supported in drawings"));
    }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        fail(QStringLiteral("pictures are not supported in drawings"));
    }
    void drawTextItem(const QPointF &, const QTextItem &) override
    {
        fail(QStringLiteral("text is not supported in drawings; use a text symbol"));
    }

private:
    // Keeps the first message, since later ones may be mere consequences of it.
    void fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
    }

    // Adds up to two entries: the path with its fill and solid pen, then a gradient stroke as a
    // filled outline. An unsupported brush or pen returns before either is added.
    void record(const QPainterPath &path, bool fillable)
    {
        PaintedPath painted;
        painted.path = m_transform.map(path);
        painted.path.setFillRule(path.fillRule());
        painted.opacity = m_opacity;
        if (fillable && m_brush.style() != Qt::NoBrush) {
            // The box is taken before the transform, because object-mode gradients are placed in
            // the path's own coordinates.
            if (!setFill(painted, m_brush, path.boundingRect()))
                return;
        }
        // Lines hold one colour; a line painted with a gradient becomes its outline, filled.
        std::optional<PaintedPath> gradientStroke;
        if (m_pen.style() != Qt::NoPen && m_pen.brush().gradient()) {
            // The stroke is outlined before mapping, so an uneven scale distorts the line as it
            // does the path. The outline can overlap itself, and winding fill keeps those overlaps
            // from becoming holes.
            QPainterPathStroker stroker(m_pen);
            QPainterPath outline = stroker.createStroke(path);
            outline.setFillRule(Qt::WindingFill);
            gradientStroke = PaintedPath{};
            gradientStroke->path = m_transform.map(outline);
            gradientStroke->path.setFillRule(Qt::WindingFill);
            gradientStroke->opacity = m_opacity;
            // The gradient spans the box of the path itself, not that of the wider outline.
            if (!setFill(*gradientStroke, m_pen.brush(), path.boundingRect()))
                return;
        } else if (m_pen.style() != Qt::NoPen && m_pen.brush().style() != Qt::NoBrush) {
            if (m_pen.brush().style() != Qt::SolidPattern) {
                fail(QStringLiteral("only solid colours and gradients can stroke a drawing"));
                return;
            }
            painted.pen = m_pen;
            // The root of the area factor gives one width for any transform: scaling by 2 doubles
            // it, while 2 by 3 multiplies it by about 2.45. Cosmetic pens ignore the transform.
            const qreal scale = std::sqrt(std::abs(m_transform.determinant()));
            painted.penWidth = m_pen.isCosmetic() ? m_pen.widthF() : m_pen.widthF() * scale;
            // A zero-width pen is Qt's thinnest line, one pixel wide.
            if (painted.penWidth <= 0)
                painted.penWidth = 1;
        }
        if (painted.brush.style() != Qt::NoBrush || painted.pen.style() != Qt::NoPen)
            drawing.append(painted);
        // Appended last so that the stroke lies over the fill, as in SVG.
        if (gradientStroke)
            drawing.append(*gradientStroke);
    }

    // Sets a fill from a brush; a gradient keeps its own coordinates, mapped through the brush's
    // transform and, in object mode, the box of the path being painted.
    bool setFill(PaintedPath &painted, const QBrush &brush, const QRectF &box)
    {
        if (brush.style() != Qt::SolidPattern && !brush.gradient()) {
            fail(QStringLiteral("only solid colours and gradients can fill a drawing"));
            return false;
        }
        painted.brush = brush;
        const QGradient *gradient = brush.gradient();
        if (!gradient)
            return true;
        QTransform toLogical;
        // Maps the unit square onto the box: with a box at (10, 20) sized 100 by 50, the point
        // (0.5, 0.5) becomes (60, 45).
        const QTransform toBox(box.width(), 0, 0, box.height(), box.x(), box.y());
        switch (gradient->coordinateMode()) {
        case QGradient::ObjectMode:
            // QTransform products apply the left operand first. Here the brush's transform works
            // in unit coordinates before the box is applied; the bounding mode below does it the
            // other way round.
            toLogical = brush.transform() * toBox;
            break;
        case QGradient::ObjectBoundingMode:
            toLogical = toBox * brush.transform();
            break;
        case QGradient::LogicalMode:
            toLogical = brush.transform();
            break;
        case QGradient::StretchToDeviceMode:
            fail(QStringLiteral("device-stretched gradients are not supported"));
            return false;
        }
        // The painter's transform comes last, taking the gradient to the same coordinates as the
        // mapped path.
        painted.gradientToArt = toLogical * m_transform;
        return true;
    }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    qreal m_opacity = 1;
};

// Gives QPainter a surface with a size and resolution but no pixels. The engine is mutable because
// paintEngine() is const yet must return a writable pointer.
class RecordingDevice final : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingEngine &engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // At 96 dots per inch a pixel is 25.4 / 96 mm, done in whole numbers: 96 pixels give 25.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    mutable RecordingEngine m_engine;
};

} // namespace

namespace {
// What a shape cannot hold, found before painting: the renderer would otherwise turn text into
// outlines of whatever font the machine has, and drop clipping and masks without a word.
QString refusedContent(const QByteArray &svg)
{
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("text") || name == QLatin1String("textArea"))
            return QStringLiteral("text is not supported in drawings; use a text symbol");
        if (name == QLatin1String("image"))
            return QStringLiteral("pictures are not supported in drawings; use an image symbol");
        if (name == QLatin1String("clipPath") || name == QLatin1String("mask")
            || xml.attributes().hasAttribute(QLatin1String("clip-path")) || xml.attributes().hasAttribute(QLatin1String("mask")))
            return QStringLiteral("clipping and masks are not supported in drawings");
    }
    return {};
}
} // namespace

DrawingResult drawingFromSvg(const QByteArray &svg)
{
    if (const QString refused = refusedContent(svg); !refused.isEmpty())
        return {{}, refused};
    QSvgRenderer renderer;
    if (!renderer.load(svg))
        return {{}, QStringLiteral("not a readable SVG document")};
    // User units map one to one onto drawing pixels, the view box's origin kept.
    const QRectF box = renderer.viewBoxF();
    // Rounds up and keeps at least one pixel each way, so an empty view box still gives the
    // painter a usable device.
    RecordingDevice device(QSize(std::max(1, int(std::ceil(box.width()))), std::max(1, int(std::ceil(box.height())))));
    {
        // The inner scope ends the painter before the recording is read and before the device goes
        // away.
        QPainter painter(&device);
        // Rendering the view box onto an equal rectangle keeps scale and origin, so recorded
        // coordinates are the document's own, negative ones included.
        renderer.render(&painter, box);
    }
    return {device.engine().drawing, device.engine().error};
}

// The fragment must be the elements inside an svg root, without a root of its own. Width and
// height equal the view box's, so one unit stays one pixel.
DrawingResult drawingFromSvgFragment(const QString &fragment)
{
    // A generous view box around the origin; the fragment's own coordinates are kept.
    const QString document = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"8000\" height=\"8000\" "
        "viewBox=\"-4000 -4000 8000 8000\">%1</svg>").arg(fragment);
    return drawingFromSvg(document.toUtf8());
}

} // namespace moviegen
