#include "renderer.h"

#include "devicefonts.h"
#include "gradientramp.h"
#include "media/videodecoder.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace swf {

namespace {


QColor toQColor(Rgba c)
{
    return QColor(c.r, c.g, c.b, c.a);
}

bool transformIsDegenerate(const QTransform &t)
{
    return !std::isfinite(t.m11()) || !std::isfinite(t.m22()) || std::abs(t.determinant()) < 1e-12;
}

// A device rectangle on whole pixels. A script can scale or move a clip beyond measure: the
// rectangle is held within a range whose integer sizes cannot overflow, and one that holds no
// number is empty.
QRect wholePixels(const QRectF &r)
{
    static constexpr double Far = double(1 << 28);
    if (!(r.left() <= r.right() && r.top() <= r.bottom()))
        return {};
    const auto hold = [](double v) { return std::clamp(v, -Far, Far); };
    return QRectF(QPointF(hold(r.left()), hold(r.top())), QPointF(hold(r.right()), hold(r.bottom()))).toAlignedRect();
}

// Applies a colour transform to premultiplied pixels. Like the original player, it works on each
// visible pixel's own colour; a clear pixel has none and stays clear whatever is added to alpha.
QImage tinted(const QImage &source, const ColorTransform &cx)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = row[x];
            if (qAlpha(c) == 0)
                continue;
            const Rgba out = cx.apply(Rgba{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), uint8_t(qAlpha(c))});
            row[x] = qRgba(out.r, out.g, out.b, out.a);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString cxKey(const void *id, const ColorTransform &cx)
{
    return QStringLiteral("%1:%2,%3,%4,%5,%6,%7,%8,%9")
        .arg(quintptr(id))
        .arg(cx.rm)
        .arg(cx.gm)
        .arg(cx.bm)
        .arg(cx.am)
        .arg(cx.ra)
        .arg(cx.ga)
        .arg(cx.ba)
        .arg(cx.aa);
}

} // namespace

QTransform toQTransform(const Affine &m)
{
    // QTransform maps row vectors: x' = m11*x + m21*y + dx, y' = m12*x + m22*y + dy.
    return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty);
}

QTransform toQTransform(const Matrix &m)
{
    return toQTransform(Affine::from(m));
}

QPainterPath toPainterPath(const VectorPath &path, FillRule rule)
{
    QPainterPath q;
    q.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const PathSegment &s : path.segments) {
        switch (s.op) {
        case PathSegment::Op::Move:
            q.moveTo(s.x, s.y);
            break;
        case PathSegment::Op::Line:
            q.lineTo(s.x, s.y);
            break;
        case PathSegment::Op::Quad:
            q.quadTo(s.cx, s.cy, s.x, s.y);
            break;
        }
    }
    return q;
}

Renderer::Renderer(const Player &player)
    : m_player(player)
{
    // Fields are laid out with the fonts they will be drawn with.
    setDefaultDeviceFonts(&QtDeviceFonts::instance());
}

Renderer::~Renderer() = default;

QString Renderer::deviceFamily(const std::string &fontName)
{
    return QString::fromLatin1(deviceFamilyName(deviceFamilyFor(fontName)));
}

QTransform Renderer::viewTransform(const QRect &viewport, ScaleMode mode) const
{
    return stageTransform(m_player.stageRect(), QSizeF(viewport.size()), mode)
           * QTransform::fromTranslate(viewport.x(), viewport.y());
}

void Renderer::paint(QPainter &p, const QRect &viewport, const RenderOptions &options)
{
    paint(p, viewport, options, QRegion(viewport));
}

void Renderer::paint(QPainter &p, const QRect &viewport, const RenderOptions &options, const QRegion &region)
{
    m_options = options;
    const QRegion area = region.intersected(viewport);
    if (area.isEmpty())
        return;
    p.save();
    p.setClipRegion(area, Qt::IntersectClip);
    if (!options.transparent)
        p.fillRect(viewport, toQColor(m_player.backgroundColor()));
    p.setRenderHint(QPainter::Antialiasing, options.antialias);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_cull = area == QRegion(viewport) ? QRegion() : area;
    m_targetOrigin = QPoint();
    m_targetRect = area.boundingRect();
    ++m_paintCount;
    dropStaleCaches();
    m_view = viewTransform(viewport, options.scale);
    drawList(p, m_player.levels(), m_view, ColorTransform{}, 0);
    drawFocusHighlight(p);
    m_cull = QRegion();
    p.restore();
    trimLayers();
}

// The focus rectangle: a yellow frame three pixels wide inside the focused object's bounds,
// over everything, on whole pixels.
QRect Renderer::focusHighlightRect(const QTransform &view) const
{
    const std::optional<Rect> r = m_player.focusHighlight();
    if (!r)
        return {};
    const QRectF box = view.mapRect(QRectF(QPointF(r->xMin.value, r->yMin.value), QPointF(r->xMax.value, r->yMax.value)));
    return QRect(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                 QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
}

void Renderer::drawFocusHighlight(QPainter &p)
{
    const QRect box = focusHighlightRect(m_view);
    if (box.isEmpty())
        return;
    constexpr int Width = 3;
    const QColor yellow(255, 255, 0);
    p.resetTransform();
    const int w = std::min(Width, box.width()), h = std::min(Width, box.height());
    p.fillRect(QRect(box.left(), box.top(), box.width(), h), yellow);
    p.fillRect(QRect(box.left(), box.bottom() - h + 1, box.width(), h), yellow);
    p.fillRect(QRect(box.left(), box.top(), w, box.height()), yellow);
    p.fillRect(QRect(box.right() - w + 1, box.top(), w, box.height()), yellow);
}

namespace {

uint64_t mixHash(uint64_t h, uint64_t v)
{
    // 64-bit FNV-style mixing; collisions only cost a missed repaint of one frame.
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t hashDouble(double d)
{
    uint64_t v = 0;
    std::memcpy(&v, &d, sizeof v);
    return v;
}

} // namespace

uint64_t Renderer::signature(const DisplayObject &obj, int nesting) const
{
    uint64_t h = mixHash(obj.serial, reinterpret_cast<uintptr_t>(obj.character));
    for (double v : {obj.matrix.a, obj.matrix.b, obj.matrix.c, obj.matrix.d, obj.matrix.tx, obj.matrix.ty, obj.cxform.rm,
                     obj.cxform.gm, obj.cxform.bm, obj.cxform.am, obj.cxform.ra, obj.cxform.ga, obj.cxform.ba, obj.cxform.aa})
        h = mixHash(h, hashDouble(v));
    h = mixHash(h, (uint64_t(obj.ratio) << 16) | obj.clipDepth);
    h = mixHash(h, (obj.visible ? 1 : 0) | (obj.isMask ? 2 : 0) | (obj.maskSerial << 2));
    if (obj.drawing)
        h = mixHash(h, obj.drawing->generation);
    if (obj.text)
        h = mixHash(h, obj.text->version());
    if (nesting > PlayerLimits::MaxNesting)
        return h;
    const DisplayList *children = obj.timeline ? &obj.timeline->displayList() : obj.buttonState.get();
    if (children) {
        for (const auto &[d, child] : *children)
            h = mixHash(mixHash(h, d), signature(child, nesting + 1));
    }
    return h;
}

QRectF Renderer::localBounds(const DisplayObject &obj, int nesting)
{
    if (!obj.character || nesting > PlayerLimits::MaxNesting)
        return {};
    auto rect = [](const Rect &r) {
        return QRectF(QPointF(r.xMin.value, r.yMin.value), QPointF(r.xMax.value, r.yMax.value)).normalized();
    };
    switch (obj.character->kind) {
    case CharacterKind::Shape:
        return rect(static_cast<const ShapeCharacter *>(obj.character)->def->shapeBounds);
    case CharacterKind::MorphShape: {
        const auto *m = static_cast<const MorphShapeCharacter *>(obj.character)->def;
        return rect(m->startBounds).united(rect(m->endBounds));
    }
    case CharacterKind::Text: {
        // The bounds are the character's own; the text's matrix places only the glyphs.
        return rect(static_cast<const TextCharacter *>(obj.character)->def->textBounds);
    }
    case CharacterKind::EditText:
        return rect(obj.text ? obj.text->bounds() : static_cast<const EditTextCharacter *>(obj.character)->def->bounds);
    case CharacterKind::Bitmap: {
        const BitmapPixels &px = static_cast<const BitmapCharacter *>(obj.character)->pixels();
        return QRectF(0, 0, px.width * 20.0, px.height * 20.0);
    }
    case CharacterKind::Video: {
        const DefineVideoStream *v = static_cast<const VideoCharacter *>(obj.character)->def;
        return QRectF(0, 0, v->width * 20.0, v->height * 20.0);
    }
    case CharacterKind::Sprite:
    case CharacterKind::Button: {
        const DisplayList *children = obj.timeline ? &obj.timeline->displayList() : obj.buttonState.get();
        QRectF r;
        if (obj.drawing && obj.drawing->hasBounds)
            r = rect(obj.drawing->bounds);
        if (children) {
            for (const auto &[d, child] : *children)
                r = r.united(toQTransform(child.matrix).mapRect(localBounds(child, nesting + 1)));
        }
        return r;
    }
    default:
        return {};
    }
}

QRegion Renderer::changedRegion(const QRect &viewport, const RenderOptions &options)
{
    const bool same = m_haveStates && viewport == m_lastViewport && options.scale == m_lastOptions.scale
                      && options.antialias == m_lastOptions.antialias && options.transparent == m_lastOptions.transparent;
    const QTransform view = viewTransform(viewport, options.scale);
    std::map<std::tuple<int32_t, int32_t, int32_t>, ObjectState> states;
    for (const auto &[number, level] : m_player.levels()) {
        if (!level.timeline)
            continue;
        const QTransform levelView = toQTransform(level.matrix) * view;
        for (const auto &[depth, obj] : level.timeline->displayList()) {
            ObjectState st;
            st.signature = mixHash(signature(obj, 0), signature(level, PlayerLimits::MaxNesting + 1));
            // Lines and anti-aliasing reach a little past the recorded bounds.
            st.bounds = (toQTransform(obj.matrix) * levelView).mapRect(localBounds(obj, 0)).adjusted(-3, -3, 3, 3);
            // A mask set by a script reaches what it masks from elsewhere: count it whole.
            if (obj.maskSerial || obj.isMask)
                st.bounds = QRectF(viewport);
            states.emplace(std::make_tuple(int32_t(number), depth.depth, depth.order), st);
        }
    }
    QRegion changed;
    if (!same || m_background != m_player.backgroundColor()) {
        changed = QRegion(viewport);
    } else {
        auto add = [&](const QRectF &r) { changed += wholePixels(r).intersected(viewport); };
        for (const auto &[depth, st] : states) {
            const auto old = m_lastStates.find(depth);
            if (old == m_lastStates.end()) {
                add(st.bounds);
            } else if (old->second.signature != st.signature) {
                add(st.bounds);
                add(old->second.bounds);
            }
        }
        for (const auto &[depth, st] : m_lastStates) {
            if (!states.count(depth))
                add(st.bounds);
        }
    }
    const QRect highlight = focusHighlightRect(view);
    if (highlight != m_lastHighlight) {
        changed += highlight.intersected(viewport);
        changed += m_lastHighlight.intersected(viewport);
    }
    m_lastHighlight = highlight;
    m_lastStates = std::move(states);
    m_lastViewport = viewport;
    m_lastOptions = options;
    m_background = m_player.backgroundColor();
    m_haveStates = true;
    return changed;
}

// What one clip layer covers: drawn unclipped into a picture of its own, then cut by the
// mask's shapes with soft edges at high quality and laid on the target below. Pictures and
// edges come out as they would without the mask, so kept pictures serve here too.
struct Renderer::MaskLayer
{
    uint16_t clipDepth = 0;
    QRect box;                       // in the pixels of the target below
    std::vector<QPainterPath> shapes; // the mask, in the same pixels
    std::unique_ptr<QImage> content;   // held apart: the painter keeps its address
    std::unique_ptr<QPainter> painter;
    Target target;
    bool drawn = false;
    bool clipped = false; // hard edges: the target below is clipped instead
};

namespace {

// The rectangle on whole pixels that a mask is, if it is one.
std::optional<QRect> pixelRectangle(const std::vector<QPainterPath> &shapes)
{
    if (shapes.size() != 1)
        return std::nullopt;
    const QList<QPolygonF> polygons = shapes.front().toFillPolygons();
    if (polygons.size() != 1)
        return std::nullopt;
    const QPolygonF &polygon = polygons.front();
    const QRectF bounds = polygon.boundingRect();
    auto same = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF &pt = polygon[i], &next = polygon[(i + 1) % polygon.size()];
        // Every corner on the bounds' corners, on whole pixels, every side along an axis.
        const bool corner = (same(pt.x(), bounds.left()) || same(pt.x(), bounds.right()))
                            && (same(pt.y(), bounds.top()) || same(pt.y(), bounds.bottom()));
        if (!corner || !same(pt.x(), std::round(pt.x())) || !same(pt.y(), std::round(pt.y()))
            || !(same(pt.x(), next.x()) || same(pt.y(), next.y())))
            return std::nullopt;
    }
    return bounds.toRect();
}

} // namespace

QImage Renderer::imageOn(std::vector<uint32_t> &buffer, QSize size)
{
    const size_t pixels = size_t(size.width()) * size_t(size.height());
    if (buffer.size() < pixels)
        buffer.resize(pixels);
    return QImage(reinterpret_cast<uchar *>(buffer.data()), size.width(), size.height(), qsizetype(size.width()) * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

void Renderer::useTarget(const Target &t)
{
    m_cull = t.cull;
    m_targetOrigin = t.origin;
    m_targetRect = t.rect;
}

void Renderer::beginMask(std::vector<MaskLayer> &masks, const Target below, const DisplayObject &clip, int nesting)
{
    MaskLayer &layer = masks.emplace_back();
    layer.clipDepth = clip.clipDepth;
    if (!below.painter)
        return;
    addMaskPaths(layer.shapes, clip, below.world, nesting);
    QRectF bounds;
    for (const QPainterPath &path : layer.shapes)
        bounds |= path.boundingRect();
    // A pixel more on each side for the soft edge.
    layer.box = wholePixels(bounds).adjusted(-1, -1, 1, 1).intersected(below.rect);
    if (bounds.isEmpty() || layer.box.isEmpty())
        return;
    // Hard edges where there is nothing to soften: at low quality, and for a rectangle on whole
    // pixels. The target below is then clipped, with no picture of its own.
    const std::optional<QRect> rectangle = pixelRectangle(layer.shapes);
    if (rectangle || !m_options.antialias) {
        layer.clipped = true;
        layer.target = below;
        layer.target.rect = below.rect & layer.box;
        QPainter &p = *below.painter;
        p.save();
        p.resetTransform();
        if (rectangle) {
            p.setClipRect(*rectangle, Qt::IntersectClip);
        } else {
            QPainterPath united;
            united.setFillRule(Qt::WindingFill);
            for (const QPainterPath &path : layer.shapes)
                united = united.isEmpty() ? path : united.united(path);
            p.setClipPath(united, Qt::IntersectClip);
        }
        return;
    }
    if (m_layerBuffers.size() <= size_t(m_layersOpen))
        m_layerBuffers.resize(size_t(m_layersOpen) + 1);
    layer.content = std::make_unique<QImage>(imageOn(m_layerBuffers[size_t(m_layersOpen++)], layer.box.size()));
    layer.content->fill(Qt::transparent);
    layer.painter = std::make_unique<QPainter>(layer.content.get());
    layer.painter->setRenderHint(QPainter::Antialiasing, m_options.antialias);
    layer.painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QPoint at = layer.box.topLeft();
    layer.target.painter = layer.painter.get();
    layer.target.world = below.world * QTransform::fromTranslate(-at.x(), -at.y());
    layer.target.cull = below.cull.isEmpty() ? QRegion() : below.cull.translated(-at).intersected(QRect(QPoint(0, 0), layer.box.size()));
    layer.target.origin = below.origin + at;
    layer.target.rect = QRect(QPoint(0, 0), layer.box.size());
    // Culled away entirely: nothing under the mask is drawn.
    if (!below.cull.isEmpty() && layer.target.cull.isEmpty()) {
        layer.painter.reset();
        layer.content.reset();
        layer.target.painter = nullptr;
        --m_layersOpen;
    }
}

void Renderer::endMask(MaskLayer &layer, const Target &below)
{
    if (layer.clipped) {
        below.painter->restore();
        return;
    }
    if (!layer.painter)
        return;
    layer.painter->end();
    --m_layersOpen;
    if (!layer.drawn)
        return;
    QImage coverage = imageOn(m_scratch, layer.box.size());
    coverage.fill(Qt::transparent);
    {
        QPainter cp(&coverage);
        cp.setRenderHint(QPainter::Antialiasing, m_options.antialias);
        cp.translate(-layer.box.topLeft());
        for (const QPainterPath &path : layer.shapes)
            cp.fillPath(path, Qt::black);
        cp.end();
        QPainter lp(layer.content.get());
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.drawImage(0, 0, coverage);
    }
    QPainter &p = *below.painter;
    p.save();
    p.resetTransform();
    p.drawImage(layer.box.topLeft(), *layer.content);
    p.restore();
}

void Renderer::drawList(QPainter &p, const DisplayList &list, const QTransform &world, const ColorTransform &cx,
                        int nesting)
{
    if (nesting > PlayerLimits::MaxNesting)
        return;
    const Target base{&p, world, m_cull, m_targetOrigin, m_targetRect};
    // Clip layers nest: one that starts inside another's range is cut by it, and the outer one
    // stays in force until the inner one ends, even past its own last depth.
    std::vector<MaskLayer> masks;
    auto current = [&]() -> const Target & { return masks.empty() ? base : masks.back().target; };
    auto pop = [&]() {
        MaskLayer &layer = masks.back();
        const Target &below = masks.size() > 1 ? masks[masks.size() - 2].target : base;
        useTarget(below);
        endMask(layer, below);
        if (layer.drawn && masks.size() > 1)
            masks[masks.size() - 2].drawn = true;
        masks.pop_back();
    };

    for (const auto &[objDepth, obj] : list) {
        const int32_t depth = objDepth;
        while (!masks.empty() && masks.back().clipDepth < depth)
            pop();
        if (obj.clipDepth > 0) {
            beginMask(masks, current(), obj, nesting);
            useTarget(current());
            continue;
        }
        const Target &t = current();
        if (!t.painter)
            continue;
        if (!masks.empty())
            masks.back().drawn = true;
        drawObject(*t.painter, obj, t.world, cx, nesting);
    }
    while (!masks.empty())
        pop();
    useTarget(base);
}

void Renderer::addMaskPaths(std::vector<QPainterPath> &mask, const DisplayObject &obj, const QTransform &parentWorld, int nesting)
{
    if (!obj.character || nesting > PlayerLimits::MaxNesting)
        return;
    const QTransform world = toQTransform(obj.matrix) * parentWorld;
    if (transformIsDegenerate(world))
        return;
    auto addPrepared = [&](const Prepared &paths) {
        for (const PreparedPath &pp : paths) {
            // Each area keeps its own fill rule; the mask is what any of them covers.
            if (pp.styled.kind == StyledPath::Kind::Fill && !pp.qpath.isEmpty())
                mask.push_back(world.map(pp.qpath));
        }
    };
    switch (obj.character->kind) {
    case CharacterKind::Shape:
        addPrepared(shapePaths(*static_cast<const ShapeCharacter *>(obj.character)));
        break;
    case CharacterKind::MorphShape:
        addPrepared(morphPaths(*static_cast<const MorphShapeCharacter *>(obj.character), obj.ratio));
        break;
    case CharacterKind::Text:
        for (const TextRun &run : textRuns(*static_cast<const TextCharacter *>(obj.character)))
            mask.push_back((toQTransform(static_cast<const TextCharacter *>(obj.character)->def->textMatrix) * world).map(run.path));
        break;
    case CharacterKind::Sprite:
        if (obj.drawing)
            addPrepared(drawingPaths(*obj.drawing));
        if (obj.timeline) {
            for (const auto &[d, child] : obj.timeline->displayList()) {
                if (child.clipDepth == 0 && !child.isMask)
                    addMaskPaths(mask, child, world, nesting + 1);
            }
        }
        break;
    case CharacterKind::Button:
        if (obj.buttonState) {
            for (const auto &[d, child] : *obj.buttonState)
                addMaskPaths(mask, child, world, nesting + 1);
        }
        break;
    case CharacterKind::EditText: {
        // Device text cannot be drawn into a mask: a field in the system's fonts masks all away.
        if (obj.text && !obj.text->embedFonts())
            break;
        const Rect &b = obj.text ? obj.text->bounds() : static_cast<const EditTextCharacter *>(obj.character)->def->bounds;
        QPainterPath r;
        r.addRect(QRectF(b.xMin.value, b.yMin.value, b.width().value, b.height().value));
        mask.push_back(world.map(r));
        break;
    }
    default:
        break;
    }
}

void Renderer::drawObject(QPainter &p, const DisplayObject &obj, const QTransform &parentWorld,
                          const ColorTransform &parentCx, int nesting)
{
    if (!obj.character || !obj.visible || obj.isMask)
        return;
    if (obj.maskSerial && m_maskApplied != &obj) {
        // Masked by a script's setMask: clipped to the mask's shape wherever the mask lies.
        const DisplayObject *maskObj = m_player.maskOf(obj);
        if (maskObj && nesting <= PlayerLimits::MaxNesting) {
            QTransform maskParent = m_view;
            if (maskObj->parent && maskObj->parent->owner())
                maskParent = toQTransform(m_player.worldMatrix(*maskObj->parent->owner())) * m_view;
            // In the current target's pixels, which may be a clip layer's picture.
            maskParent *= QTransform::fromTranslate(-m_targetOrigin.x(), -m_targetOrigin.y());
            std::vector<QPainterPath> shapes;
            addMaskPaths(shapes, *maskObj, maskParent, nesting + 1);
            QPainterPath maskPath;
            maskPath.setFillRule(Qt::WindingFill);
            for (const QPainterPath &shape : shapes)
                maskPath = maskPath.isEmpty() ? shape : maskPath.united(shape);
            p.save();
            p.resetTransform();
            p.setClipPath(maskPath, Qt::IntersectClip);
            const DisplayObject *outer = m_maskApplied;
            m_maskApplied = &obj;
            drawObject(p, obj, parentWorld, parentCx, nesting);
            m_maskApplied = outer;
            p.restore();
            return;
        }
    }
    const QTransform world = toQTransform(obj.matrix) * parentWorld;
    if (transformIsDegenerate(world))
        return;
    const CharacterKind kind = obj.character->kind;
    const bool leaf = kind == CharacterKind::Shape || kind == CharacterKind::MorphShape || kind == CharacterKind::Text;
    QRectF deviceBounds;
    if (leaf || !m_cull.isEmpty()) {
        // Lines and anti-aliasing reach a little past the recorded bounds.
        deviceBounds = world.mapRect(localBounds(obj, nesting)).adjusted(-3, -3, 3, 3);
        // Outside the part being repainted: nothing to do.
        if (!m_cull.isEmpty() && !m_cull.intersects(wholePixels(deviceBounds)))
            return;
    }
    ColorTransform cx = parentCx * obj.cxform;
    // Device text has no alpha: a field in the system's fonts shows opaque whatever alpha its
    // clips are given, its box and border with it.
    if (kind == CharacterKind::EditText && obj.text && !obj.text->embedFonts()) {
        cx.am = 1;
        cx.aa = 0;
    }
    // Fully transparent: nothing to draw, however it is built.
    if (cx.aa <= 0 && cx.am * 255 + cx.aa <= 0)
        return;
    if (leaf) {
        if (!drawFromLayer(p, obj, world, cx, deviceBounds))
            drawLeaf(p, obj, world, cx);
        return;
    }
    switch (kind) {
    case CharacterKind::Sprite:
        // What the drawing methods drew lies under the clip's children.
        if (obj.drawing)
            drawPrepared(p, drawingPaths(*obj.drawing), world, cx);
        if (obj.timeline)
            drawList(p, obj.timeline->displayList(), world, cx, nesting + 1);
        break;
    case CharacterKind::Button:
        if (obj.buttonState)
            drawList(p, *obj.buttonState, world, cx, nesting + 1);
        break;
    case CharacterKind::EditText:
        if (obj.text)
            drawEditText(p, obj, world, cx);
        break;
    case CharacterKind::Bitmap: {
        const QImage img = bitmapImage(obj.character, cx);
        if (!img.isNull()) {
            p.save();
            p.setTransform(QTransform::fromScale(Twips::perPixel, Twips::perPixel) * world);
            p.drawImage(0, 0, img);
            p.restore();
        }
        break;
    }
    case CharacterKind::Video: {
        const auto &video = *static_cast<const VideoCharacter *>(obj.character);
        const QImage img = videoImage(video, obj.ratio, cx);
        if (!img.isNull()) {
            p.save();
            p.setTransform(QTransform::fromScale(Twips::perPixel, Twips::perPixel) * world);
            // Smoothing asks for filtering when the video is scaled; without it pixels stay sharp.
            p.setRenderHint(QPainter::SmoothPixmapTransform, video.def->videoFlagsSmoothing);
            p.drawImage(QRectF(0, 0, video.def->width, video.def->height), img);
            p.restore();
        }
        break;
    }
    default:
        break;
    }
}

void Renderer::drawLeaf(QPainter &p, const DisplayObject &obj, const QTransform &world, const ColorTransform &cx)
{
    m_context = obj.character;
    switch (obj.character->kind) {
    case CharacterKind::Shape:
        drawPrepared(p, shapePaths(*static_cast<const ShapeCharacter *>(obj.character)), world, cx);
        break;
    case CharacterKind::MorphShape:
        drawPrepared(p, morphPaths(*static_cast<const MorphShapeCharacter *>(obj.character), obj.ratio), world, cx);
        break;
    case CharacterKind::Text:
        drawText(p, *static_cast<const TextCharacter *>(obj.character), world, cx);
        break;
    default:
        break;
    }
}

namespace {

// Pictures of drawn objects kept at most: their pixels, and how many.
constexpr size_t MaxLayerBytes = size_t(16) << 20;
constexpr size_t MaxLayers = 2048;
// Larger objects are cheaper drawn than copied, and would crowd the others out.
constexpr qint64 MaxLayerPixels = 384 * 384;

} // namespace

bool Renderer::LayerKey::operator==(const LayerKey &o) const
{
    return character == o.character && ratio == o.ratio && antialias == o.antialias
           && std::equal(std::begin(m), std::end(m), std::begin(o.m)) && std::equal(std::begin(c), std::end(c), std::begin(o.c));
}

size_t Renderer::LayerKeyHash::operator()(const LayerKey &k) const
{
    uint64_t h = mixHash(reinterpret_cast<uintptr_t>(k.character), (uint64_t(k.ratio) << 1) | k.antialias);
    for (double v : k.m)
        h = mixHash(h, hashDouble(v));
    for (double v : k.c)
        h = mixHash(h, hashDouble(v));
    return size_t(h);
}

// Draws a shape, morph or static text from its kept picture. The first time an object is seen
// with a transform it is drawn directly (most transforms of a moving object never come back);
// the second time its picture is made, at the same sub-pixel position so the pixels are the
// ones it would draw, and from then on copied.
bool Renderer::drawFromLayer(QPainter &p, const DisplayObject &obj, const QTransform &world, const ColorTransform &cx,
                             const QRectF &deviceBounds)
{
    const QRect box = wholePixels(deviceBounds);
    if (box.isEmpty() || qint64(box.width()) * box.height() > MaxLayerPixels)
        return false;
    LayerKey key;
    key.character = obj.character;
    // Keyed by the device position, not the target's: a mask's picture moves with the mask.
    const double m[6] = {world.m11(), world.m12(), world.m21(), world.m22(), world.dx() + m_targetOrigin.x(),
                         world.dy() + m_targetOrigin.y()};
    std::copy(std::begin(m), std::end(m), key.m);
    const double c[8] = {cx.rm, cx.gm, cx.bm, cx.am, cx.ra, cx.ga, cx.ba, cx.aa};
    std::copy(std::begin(c), std::end(c), key.c);
    key.ratio = obj.character->kind == CharacterKind::MorphShape ? obj.ratio : 0;
    key.antialias = m_options.antialias;
    Layer &layer = m_layers[key];
    layer.lastUse = m_paintCount;
    if (layer.image.isNull()) {
        if (++layer.seen < 2)
            return false;
        QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing, m_options.antialias);
        lp.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The picture is kept for later frames, so it is drawn whole, in its own pixels, whatever
        // part of the stage this paint repaints. A whole-pixel shift: the object covers the same
        // pixels, moved.
        const QRegion cull = std::exchange(m_cull, QRegion());
        const QRect targetRect = std::exchange(m_targetRect, QRect(QPoint(0, 0), box.size()));
        drawLeaf(lp, obj, world * QTransform::fromTranslate(-box.x(), -box.y()), cx);
        m_cull = cull;
        m_targetRect = targetRect;
        lp.end();
        layer.image = std::move(image);
        layer.origin = box.topLeft() + m_targetOrigin;
        m_layerBytes += size_t(layer.image.sizeInBytes());
    }
    p.setTransform(QTransform());
    p.drawImage(layer.origin - m_targetOrigin, layer.image);
    return true;
}

size_t Renderer::keptPictures() const
{
    return size_t(std::count_if(m_layers.begin(), m_layers.end(), [](const auto &e) { return !e.second.image.isNull(); }));
}

// Keeps the pictures within their budget, dropping those unused longest.
void Renderer::trimLayers()
{
    if (m_layers.size() <= MaxLayers && m_layerBytes <= MaxLayerBytes)
        return;
    std::vector<std::pair<uint64_t, const LayerKey *>> byAge;
    byAge.reserve(m_layers.size());
    for (const auto &[key, layer] : m_layers)
        byAge.emplace_back(layer.lastUse, &key);
    std::sort(byAge.begin(), byAge.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Down to three quarters, so that trimming is not needed again at once.
    std::vector<LayerKey> drop;
    size_t count = m_layers.size(), bytes = m_layerBytes;
    for (const auto &[age, key] : byAge) {
        if (count <= MaxLayers * 3 / 4 && bytes <= MaxLayerBytes * 3 / 4)
            break;
        drop.push_back(*key);
        --count;
        bytes -= size_t(m_layers[*key].image.sizeInBytes());
    }
    for (const LayerKey &key : drop)
        m_layers.erase(key);
    m_layerBytes = bytes;
}

const Renderer::Prepared &Renderer::shapePaths(const ShapeCharacter &shape)
{
    auto it = m_shapes.find(&shape);
    if (it != m_shapes.end())
        return it->second;
    Prepared prepared;
    const ShapeWithStyle &s = shape.def->shapes;
    for (StyledPath &sp : shapeToPaths(s.fillStyles, s.lineStyles, s.records)) {
        QPainterPath q = toPainterPath(sp.path, sp.rule);
        prepared.push_back(PreparedPath{std::move(sp), std::move(q)});
    }
    return m_shapes.emplace(&shape, std::move(prepared)).first->second;
}

const Renderer::Prepared &Renderer::drawingPaths(const Drawing &drawing)
{
    auto it = m_drawings.find(&drawing);
    if (it != m_drawings.end() && it->second.first == drawing.generation)
        return it->second.second;
    if (m_drawings.size() > 256)
        m_drawings.clear();
    Prepared prepared;
    const ShapeWithStyle &s = drawing.shape;
    for (StyledPath &sp : shapeToPaths(s.fillStyles, s.lineStyles, drawnRecords(drawing))) {
        QPainterPath q = toPainterPath(sp.path, sp.rule);
        prepared.push_back(PreparedPath{std::move(sp), std::move(q)});
    }
    auto &slot = m_drawings[&drawing];
    slot = std::make_pair(drawing.generation, std::move(prepared));
    return slot.second;
}

// Characters of a movie that was unloaded may share addresses with new ones: forget them all.
void Renderer::dropStaleCaches()
{
    if (m_unloadsSeen == m_player.unloads())
        return;
    m_unloadsSeen = m_player.unloads();
    m_shapes.clear();
    m_morphs.clear();
    m_texts.clear();
    m_glyphs.clear();
    m_bitmaps.clear();
    m_videos.clear();
    m_tintedBitmaps.clear();
    m_drawings.clear();
    m_layers.clear();
    m_layerBytes = 0;
}

const Renderer::Prepared &Renderer::morphPaths(const MorphShapeCharacter &morph, uint16_t ratio)
{
    const auto key = std::make_pair(static_cast<const Character *>(&morph), ratio);
    auto it = m_morphs.find(key);
    if (it != m_morphs.end())
        return it->second;
    // A morph passes through many ratios once each; keep the cache from growing without end.
    if (m_morphs.size() > 512)
        m_morphs.clear();
    Prepared prepared;
    const ShapeWithStyle s = morphAt(*morph.def, ratio);
    for (StyledPath &sp : shapeToPaths(s.fillStyles, s.lineStyles, s.records)) {
        QPainterPath q = toPainterPath(sp.path, sp.rule);
        prepared.push_back(PreparedPath{std::move(sp), std::move(q)});
    }
    return m_morphs.emplace(key, std::move(prepared)).first->second;
}

void Renderer::drawPrepared(QPainter &p, const Prepared &paths, const QTransform &world, const ColorTransform &cx)
{
    p.setTransform(world);
    const double deviceScale = std::sqrt(std::abs(world.determinant()));
    for (const PreparedPath &pp : paths) {
        const StyledPath &sp = pp.styled;
        if (sp.kind == StyledPath::Kind::Line) {
            const QColor color = toQColor(cx.apply(sp.line.color));
            if (color.alpha() == 0)
                continue;
            QPen pen(color);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            const double width = sp.line.width.value;
            // Lines thinner than a pixel on screen are drawn one pixel wide.
            if (width * deviceScale < 1.0) {
                pen.setWidthF(1.0);
                pen.setCosmetic(true);
            } else {
                pen.setWidthF(width);
            }
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (!m_options.antialias && !pen.isCosmetic()) {
                // Without anti-aliasing the original player takes a pixel whose centre lies on a
                // line's top or left edge and leaves one on its bottom or right edge (a 5-pixel
                // line along y = 300 covers rows 297 to 301); the rasteriser here does the
                // opposite, so the line is drawn a sliver up and to the left.
                p.setTransform(world * QTransform::fromTranslate(-1.0 / 64, -1.0 / 64));
                p.drawPath(pp.qpath);
                p.setTransform(world);
            } else {
                p.drawPath(pp.qpath);
            }
            continue;
        }
        const FillStyle &f = sp.fill;
        if (f.type == FillStyleType::Solid) {
            const QColor color = toQColor(cx.apply(f.color));
            if (color.alpha() == 0)
                continue;
            p.fillPath(pp.qpath, color);
        } else if (isGradient(f.type)) {
            fillGradient(p, pp.qpath, f, world, cx);
        } else if (isBitmap(f.type)) {
            fillBitmap(p, pp.qpath, f, world, cx);
        }
    }
}

// Gradients are drawn pixel by pixel as the original player draws them: each pixel takes the
// table entry under its top left corner, without blending between entries, so the jumps that
// records out of order or sharing a ratio make land on the same pixels.
void Renderer::fillGradient(QPainter &p, const QPainterPath &path, const FillStyle &f, const QTransform &world,
                            const ColorTransform &cx)
{
    // Spread and interpolation modes exist from version 8; earlier players ignore the bits.
    const bool modes = m_player.header().version >= 8;
    const GradientTable table = gradientTable(f.gradient.records, modes && f.gradient.interpolationMode == 1);
    std::array<uint32_t, GradientEntries + 1> colours; // premultiplied ARGB32
    bool oneColour = true;
    for (size_t i = 0; i < colours.size(); ++i) {
        const Rgba c = cx.apply(table[i]);
        colours[i] = qPremultiply(qRgba(c.r, c.g, c.b, c.a));
        oneColour = oneColour && colours[i] == colours[0];
    }
    const QTransform toDevice = toQTransform(f.gradientMatrix) * world;
    bool invertible = false;
    const QTransform toGradient = toDevice.inverted(&invertible);
    // A gradient squeezed to nothing lies past its end everywhere.
    if (oneColour || !invertible || transformIsDegenerate(toDevice)) {
        const QRgb c = oneColour ? colours[0] : colours[GradientEntries];
        if (qAlpha(c) > 0)
            p.fillPath(path, QColor::fromRgba(qUnpremultiply(c)));
        return;
    }
    QRect box = wholePixels(world.mapRect(path.boundingRect())).adjusted(-1, -1, 1, 1).intersected(m_targetRect);
    if (!m_cull.isEmpty())
        box &= m_cull.boundingRect();
    if (box.isEmpty())
        return;

    const auto shape = f.type == FillStyleType::LinearGradient ? GradientShape::Linear
                       : f.type == FillStyleType::RadialGradient || !modes ? GradientShape::Radial
                                                                          : GradientShape::Focal;
    const GradientSpread spread = !modes || f.gradient.spreadMode == 0 ? GradientSpread::Pad
                                  : f.gradient.spreadMode == 1          ? GradientSpread::Reflect
                                  : f.gradient.spreadMode == 2         ? GradientSpread::Repeat
                                                                       : GradientSpread::Pad;
    const double focal = shape == GradientShape::Focal ? std::clamp(f.gradient.focalPoint / 256.0, -0.98, 0.98) : 0.0;
    QImage pixels = imageOn(m_scratch, box.size());
    for (int y = 0; y < box.height(); ++y) {
        // The gradient's square point under each pixel's top left corner; it moves evenly along a row.
        const double X = box.x(), Y = box.y() + y;
        gradientRow(shape, spread, focal, toGradient.m11() * X + toGradient.m21() * Y + toGradient.dx(),
                    toGradient.m12() * X + toGradient.m22() * Y + toGradient.dy(), toGradient.m11(), toGradient.m12(),
                    box.width(), colours.data(), reinterpret_cast<uint32_t *>(pixels.scanLine(y)));
    }
    // Filled in device pixels, so the picture is laid on them as it is.
    QBrush brush(pixels);
    brush.setTransform(QTransform::fromTranslate(box.x(), box.y()));
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillPath(world.map(path), brush);
    p.restore();
}

void Renderer::fillBitmap(QPainter &p, const QPainterPath &path, const FillStyle &f, const QTransform &world,
                          const ColorTransform &cx)
{
    const QImage img = m_context ? bitmapImage(m_player.character(*m_context, f.bitmapId), cx) : QImage();
    if (img.isNull())
        return;
    const bool smooth = m_options.antialias
                        && (f.type == FillStyleType::RepeatingBitmap || f.type == FillStyleType::ClippedBitmap);
    const bool clipped = f.type == FillStyleType::ClippedBitmap || f.type == FillStyleType::NonSmoothedClippedBitmap;
    const QTransform bitmapToShape = toQTransform(f.bitmapMatrix);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setTransform(world);
    auto fill = [&](const QImage &pattern, QPointF at) {
        QBrush brush(pattern);
        brush.setTransform(QTransform::fromTranslate(at.x(), at.y()) * bitmapToShape);
        p.fillPath(path, brush);
    };
    const QRectF inside(0, 0, img.width(), img.height());
    bool invertible = false;
    const QTransform shapeToBitmap = bitmapToShape.inverted(&invertible);
    const QRectF reach = shapeToBitmap.mapRect(path.boundingRect());
    if (!clipped || !invertible || inside.adjusted(-0.01, -0.01, 0.01, 0.01).contains(reach)) {
        fill(img, QPointF(0, 0));
    } else {
        // Past its edges a clipped bitmap repeats its edge pixels: the area around it is cut
        // into the strips beside each side, filled with that side's pixels, and the corners,
        // filled with the corner pixels. The pieces are cut apart in bitmap space and each
        // fills the shape with its own anti-aliased edge.
        const double w = img.width(), h = img.height();
        const double far = std::max({std::abs(reach.left()), std::abs(reach.right()), std::abs(reach.top()),
                                     std::abs(reach.bottom()), w, h}) + 1;
        const double xs[4] = {-far, 0, w, far}, ys[4] = {-far, 0, h, far};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const QRectF piece(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
                if (!piece.intersects(reach))
                    continue;
                // The bitmap's own column or row for a strip, its corner pixel for a corner.
                const int x = col == 0 ? 0 : img.width() - 1, y = row == 0 ? 0 : img.height() - 1;
                const QImage pattern = col == 1 && row == 1 ? img
                                       : col == 1           ? img.copy(0, y, img.width(), 1)
                                       : row == 1           ? img.copy(x, 0, 1, img.height())
                                                            : img.copy(x, y, 1, 1);
                p.save();
                p.setTransform(bitmapToShape * world);
                p.setClipRect(piece, Qt::IntersectClip);
                p.setTransform(world);
                fill(pattern, QPointF(col == 1 ? 0 : x, row == 1 ? 0 : y));
                p.restore();
            }
        }
    }
    p.restore();
}

QImage Renderer::bitmapImage(const Character *c, const ColorTransform &cx)
{
    if (!c)
        return {};
    const void *id = c;
    auto it = m_bitmaps.find(c);
    if (it == m_bitmaps.end()) {
        QImage img;
        if (c && c->kind == CharacterKind::Bitmap) {
            const BitmapPixels &px = static_cast<const BitmapCharacter *>(c)->pixels();
            if (px.ok()) {
                img = QImage(px.width, px.height, QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < px.height; ++y)
                    std::copy_n(px.argb.data() + size_t(y) * size_t(px.width), px.width,
                                reinterpret_cast<uint32_t *>(img.scanLine(y)));
            }
        }
        it = m_bitmaps.emplace(c, img).first;
    }
    if (it->second.isNull() || cx.isIdentity())
        return it->second;
    const QString key = cxKey(id, cx);
    auto t = m_tintedBitmaps.find(key);
    if (t != m_tintedBitmaps.end())
        return t.value();
    if (m_tintedBitmaps.size() > 64)
        m_tintedBitmaps.clear();
    const QImage img = tinted(it->second, cx);
    m_tintedBitmaps.insert(key, img);
    return img;
}

QImage Renderer::videoImage(const VideoCharacter &video, int frame, const ColorTransform &cx)
{
    VideoState &state = m_videos[&video];
    if (!state.playback)
        state.playback = std::make_unique<media::VideoPlayback>(video.def->codecId, video.def->videoFlagsDeblocking);
    if (state.frame != frame) {
        std::vector<std::span<const uint8_t>> frames(video.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            if (video.frames[i])
                frames[i] = video.frames[i]->videoData.span();
        }
        const media::VideoPicture *picture = state.playback->frame(frame, frames);
        state.image = QImage();
        if (picture) {
            state.image = QImage(picture->width, picture->height, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < picture->height; ++y)
                std::copy_n(picture->argb.data() + size_t(y) * size_t(picture->width), picture->width,
                            reinterpret_cast<uint32_t *>(state.image.scanLine(y)));
        }
        state.frame = frame;
    }
    if (state.image.isNull() || cx.isIdentity())
        return state.image;
    return tinted(state.image, cx);
}

const QPainterPath &Renderer::glyphPath(const FontCharacter &font, uint32_t index)
{
    const auto key = std::make_pair(static_cast<const Character *>(&font), index);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return it->second;
    QPainterPath q;
    if (font.glyphs && index < font.glyphs->size())
        q = toPainterPath(glyphToPath((*font.glyphs)[index]), FillRule::EvenOdd);
    return m_glyphs.emplace(key, std::move(q)).first->second;
}

const std::vector<Renderer::TextRun> &Renderer::textRuns(const TextCharacter &text)
{
    auto it = m_texts.find(&text);
    if (it != m_texts.end())
        return it->second;
    std::vector<TextRun> runs;
    const FontCharacter *font = nullptr;
    Rgba color;
    double x = 0, y = 0, height = 0;
    for (const TextRecord &r : text.def->textRecords) {
        if (r.fontId) {
            const Character *c = m_player.character(text, *r.fontId);
            font = c && c->kind == CharacterKind::Font ? static_cast<const FontCharacter *>(c) : nullptr;
            height = r.textHeight.value;
        }
        if (r.textColor)
            color = *r.textColor;
        if (r.xOffset)
            x = r.xOffset->value;
        if (r.yOffset)
            y = r.yOffset->value;
        TextRun run;
        run.color = color;
        run.path.setFillRule(Qt::OddEvenFill);
        for (const GlyphEntry &g : r.glyphEntries) {
            if (font) {
                const QPainterPath &glyph = glyphPath(*font, g.glyphIndex);
                if (!glyph.isEmpty()) {
                    const double s = height / 1024.0;
                    run.path.addPath(QTransform(s, 0, 0, s, x, y).map(glyph));
                }
            }
            x += g.glyphAdvance;
        }
        if (!run.path.isEmpty())
            runs.push_back(std::move(run));
    }
    return m_texts.emplace(&text, std::move(runs)).first->second;
}

void Renderer::drawText(QPainter &p, const TextCharacter &text, const QTransform &world, const ColorTransform &cx)
{
    p.setTransform(toQTransform(text.def->textMatrix) * world);
    for (const TextRun &run : textRuns(text)) {
        const QColor color = toQColor(cx.apply(run.color));
        if (color.alpha() > 0)
            p.fillPath(run.path, color);
    }
}

void Renderer::drawEditText(QPainter &p, const DisplayObject &obj, const QTransform &placed, const ColorTransform &cx)
{
    const TextField &field = *obj.text;
    QTransform world = placed;
    if (!field.embedFonts()) {
        // The system draws device text upright and unmirrored only: a field in its fonts that
        // is turned, slanted or flipped shows nothing at all, box and border included; one
        // turned or slanted by a hair is drawn as if it were not.
        constexpr double MaxSlant = 0.01;
        if (!(world.m11() > 0 && world.m22() > 0 && std::abs(world.m12()) <= MaxSlant * world.m11()
              && std::abs(world.m21()) <= MaxSlant * world.m22()))
            return;
        world = QTransform(world.m11(), 0, 0, world.m22(), world.dx(), world.dy());
    }
    const Rect &b = field.bounds();
    const QRectF bounds(b.xMin.value, b.yMin.value, b.width().value, b.height().value);
    auto rgb = [&](uint32_t c) {
        return toQColor(cx.apply(Rgba{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255}));
    };
    p.save();
    p.setTransform(world);
    // Background and border keep to whole device pixels while the field's sides stay level
    // (quarter turns and flips too), so a one-pixel border stays one sharp pixel at any scale.
    // The corner and the size are each rounded to whole pixels, a half to the even one (20.5
    // to 20, 75.5 to 76): a box 13.65 pixels wide at 38.2 covers 38 to 52, and one 27.3 wide
    // at 76.4 covers 76 to 103.
    const bool upright = (world.m12() == 0 && world.m21() == 0) || (world.m11() == 0 && world.m22() == 0);
    QRectF device = world.mapRect(bounds);
    if (upright) {
        const auto snap = [](double v) { return std::nearbyint(v); };
        device = QRectF(snap(device.left()), snap(device.top()), snap(device.width()), snap(device.height()));
    }
    if (field.background() || field.border()) {
        if (upright) {
            p.setTransform(QTransform());
            if (field.background())
                p.fillRect(device, rgb(field.backgroundColor()));
            if (field.border() && device.width() >= 1 && device.height() >= 1) {
                const QColor c = rgb(field.borderColor());
                // The outline runs through the pixels at both edges, the right and bottom ones
                // included; around device text the bottom-right corner is left out.
                const QRectF r = device;
                const double corner = field.embedFonts() ? 1 : 0;
                p.fillRect(QRectF(r.left(), r.top(), r.width() + 1, 1), c);
                p.fillRect(QRectF(r.left(), r.top(), 1, r.height() + 1), c);
                p.fillRect(QRectF(r.right(), r.top(), 1, r.height() + corner), c);
                p.fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), c);
            }
            p.setTransform(world);
        } else {
            if (field.background())
                p.fillRect(bounds, rgb(field.backgroundColor()));
            if (field.border()) {
                // A one-pixel line through the pixels the corners fall in, as the level
                // outline above: half a pixel on from the corners' device points.
                QPen pen(rgb(field.borderColor()));
                pen.setCosmetic(true);
                pen.setWidthF(1.0);
                pen.setJoinStyle(Qt::MiterJoin);
                p.setTransform(QTransform());
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPolygon(world.map(QPolygonF(bounds)).translated(0.5, 0.5));
                p.setTransform(world);
            }
        }
    }
    if (upright) {
        p.setTransform(QTransform());
        p.setClipRect(device, Qt::IntersectClip);
        p.setTransform(world);
    } else {
        p.setClipRect(bounds, Qt::IntersectClip);
    }

    const TextLayout &layout = field.layout();
    const double left = field.textLeft();
    const double top = field.textTop() - field.scrollOffset();
    const double bottom = bounds.bottom();
    const bool showSelection = field.focused() && field.selectionBegin() != field.selectionEnd();
    const size_t selBegin = field.selectionBegin(), selEnd = field.selectionEnd();
    const QColor selectionColor = toQColor(cx.apply(Rgba{0, 0, 0, 255}));
    const QColor selectedText = toQColor(cx.apply(Rgba{255, 255, 255, 255}));

    // Glyph outlines gathered per colour, filled once each.
    std::vector<std::pair<QColor, QPainterPath>> fills;
    auto fillFor = [&](const QColor &c) -> QPainterPath & {
        for (auto &f : fills) {
            if (f.first == c)
                return f.second;
        }
        fills.emplace_back(c, QPainterPath());
        fills.back().second.setFillRule(Qt::WindingFill);
        return fills.back().second;
    };
    auto outline = [&](const LayoutStyle &st, const LayoutGlyph &g) -> QPainterPath {
        if (st.face.fontId) {
            const Character *c = m_player.character(*obj.character, st.face.fontId);
            if (!c || c->kind != CharacterKind::Font || g.glyph < 0)
                return {};
            return glyphPath(*static_cast<const FontCharacter *>(c), uint32_t(g.glyph));
        }
        return QtDeviceFonts::instance().outline(st.face.device, st.face.bold, st.face.italic, g.shown);
    };

    const size_t first = size_t(std::max(1, field.scroll())) - 1;
    for (size_t k = first; k < layout.lines.size(); ++k) {
        const LayoutLine &line = layout.lines[k];
        const double lineTop = top + line.top;
        if (lineTop > bottom)
            break;
        const double baseline = lineTop + line.ascent;
        const double x0 = left + line.x;
        if (showSelection) {
            for (const LayoutGlyph &g : line.glyphs) {
                if (g.index >= selBegin && g.index < selEnd)
                    p.fillRect(QRectF(x0 + g.x, lineTop, g.advance, line.ascent + line.descent), selectionColor);
            }
        }
        if (line.bullet && !line.glyphs.empty()) {
            const LayoutStyle &st = layout.styles[line.glyphs.front().style];
            LayoutGlyph bullet;
            bullet.shown = u'\u2022';
            LayoutStyle device = st;
            device.face.fontId = 0;
            const double s = st.size / 1024.0;
            fillFor(rgb(st.color))
                .addPath(QTransform(s, 0, 0, s, left + line.x - 18 * 20, baseline).map(outline(device, bullet)));
        }
        for (const LayoutGlyph &g : line.glyphs) {
            if (g.shown == u' ' || g.shown == u'\t')
                continue;
            const LayoutStyle &st = layout.styles[g.style];
            const bool selected = showSelection && g.index >= selBegin && g.index < selEnd;
            const QColor color = selected ? selectedText : rgb(st.color);
            const QPainterPath path = outline(st, g);
            if (path.isEmpty())
                continue;
            const double s = st.size / 1024.0;
            fillFor(color).addPath(QTransform(s, 0, 0, s, x0 + g.x, baseline).map(path));
        }
        // Underlines, one per run of underlined glyphs.
        for (size_t i = 0; i < line.glyphs.size();) {
            const LayoutStyle &st = layout.styles[line.glyphs[i].style];
            if (!st.underline) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < line.glyphs.size() && layout.styles[line.glyphs[j].style].underline)
                ++j;
            const double from = x0 + line.glyphs[i].x;
            const double to = x0 + line.glyphs[j - 1].x + line.glyphs[j - 1].advance;
            const double thickness = std::max(20.0, st.size / 16.0);
            fillFor(rgb(st.color)).addRect(QRectF(from, baseline + st.size / 12.0, to - from, thickness));
            i = j;
        }
    }
    for (const auto &[color, path] : fills) {
        if (color.alpha() > 0)
            p.fillPath(path, color);
    }
    if (field.caretVisible()) {
        const size_t k = layout.lineOf(field.caret());
        if (k + 1 >= first + 1) {
            const LayoutLine &line = layout.lines[k];
            const double x = left + layout.caretX(field.caret());
            const double y = top + line.top;
            // One device pixel wide, whatever the scale.
            const QPointF a = world.map(QPointF(x, y));
            const QPointF c = world.map(QPointF(x, y + line.ascent + line.descent));
            QPen pen(toQColor(cx.apply(Rgba{0, 0, 0, 255})));
            pen.setCosmetic(true);
            pen.setWidthF(1.0);
            p.setTransform(QTransform());
            p.setPen(pen);
            p.drawLine(QPointF(std::floor(a.x()) + 0.5, a.y()), QPointF(std::floor(c.x()) + 0.5, c.y()));
        }
    }
    p.restore();
}

} // namespace swf
