#include "hittest.h"

#include "player.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace swf {

namespace {

// Quadratic curves are cut into this many straight pieces: a button's curve of a few hundred
// twips stays within a fraction of a pixel.
constexpr int CurvePieces = 16;

// A hairline still takes a pixel's width.
constexpr double MinLineWidth = Twips::perPixel;

bool inRect(const Rect &r, Point p)
{
    return p.x >= r.xMin.value && p.x <= r.xMax.value && p.y >= r.yMin.value && p.y <= r.yMax.value;
}

bool emptyRect(const Rect &r)
{
    return r.xMax.value <= r.xMin.value || r.yMax.value <= r.yMin.value;
}

double distanceToSegment(Point p, double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - x0) * dx + (p.y - y0) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (x0 + t * dx), p.y - (y0 + t * dy));
}

// Casts a ray from the point to the right and counts, per fill style, the edges it crosses:
// a fill's area is bounded by exactly the edges that carry that fill on one side, so an odd
// count puts the point inside it. Edges with the same fill on both sides count twice and
// cancel out. New style tables start a new set of fills.
class EdgeWalker
{
public:
    EdgeWalker(Point p, const std::vector<LineStyle> *lines) : m_p(p), m_lines(lines) {}

    void walk(const std::vector<ShapeRecord> &records)
    {
        double x = 0;
        double y = 0;
        for (const ShapeRecord &record : records) {
            if (const auto *sc = std::get_if<StyleChangeRecord>(&record)) {
                if (sc->stateNewStyles) {
                    ++m_generation;
                    m_fill0 = m_fill1 = 0;
                    m_halfLine = -1;
                    m_lines = &sc->lineStyles;
                }
                if (sc->stateMoveTo) {
                    x = sc->moveDeltaX.value;
                    y = sc->moveDeltaY.value;
                }
                if (sc->stateFillStyle0)
                    m_fill0 = sc->fillStyle0;
                if (sc->stateFillStyle1)
                    m_fill1 = sc->fillStyle1;
                if (sc->stateLineStyle) {
                    const uint32_t i = sc->lineStyle;
                    m_halfLine = m_lines && i >= 1 && i <= m_lines->size()
                                     ? std::max(double((*m_lines)[i - 1].width.value), MinLineWidth) / 2
                                     : -1;
                }
            } else if (const auto *e = std::get_if<StraightEdgeRecord>(&record)) {
                const double nx = x + e->deltaX.value;
                const double ny = y + e->deltaY.value;
                segment(x, y, nx, ny);
                x = nx;
                y = ny;
            } else if (const auto *c = std::get_if<CurvedEdgeRecord>(&record)) {
                const double cx = x + c->controlDeltaX.value;
                const double cy = y + c->controlDeltaY.value;
                const double ax = cx + c->anchorDeltaX.value;
                const double ay = cy + c->anchorDeltaY.value;
                double px = x;
                double py = y;
                for (int i = 1; i <= CurvePieces; ++i) {
                    const double t = double(i) / CurvePieces;
                    const double u = 1 - t;
                    const double qx = u * u * x + 2 * u * t * cx + t * t * ax;
                    const double qy = u * u * y + 2 * u * t * cy + t * t * ay;
                    segment(px, py, qx, qy);
                    px = qx;
                    py = qy;
                }
                x = ax;
                y = ay;
            }
        }
    }

    bool inside() const
    {
        // A point on a fill's outline is outside it, on every side alike.
        if (m_onOutline && !m_onLine)
            return false;
        return m_onLine || std::any_of(m_parity.begin(), m_parity.end(), [](const auto &e) { return e.second; });
    }

private:
    void toggle(uint32_t style)
    {
        if (!style)
            return;
        const uint64_t key = (uint64_t(m_generation) << 32) | style;
        for (auto &[k, odd] : m_parity) {
            if (k == key) {
                odd = !odd;
                return;
            }
        }
        m_parity.emplace_back(key, true);
    }

    void segment(double x0, double y0, double x1, double y1)
    {
        // Half-open in y, so a ray through a vertex counts it once.
        if (m_fill0 != m_fill1 && (y0 > m_p.y) != (y1 > m_p.y)) {
            const double xi = x0 + (m_p.y - y0) * (x1 - x0) / (y1 - y0);
            if (xi > m_p.x) {
                toggle(m_fill0);
                toggle(m_fill1);
            }
        }
        const bool outline = (m_fill0 == 0) != (m_fill1 == 0);
        if ((outline || m_halfLine >= 0) && !m_onLine) {
            const double distance = distanceToSegment(m_p, x0, y0, x1, y1);
            if (m_halfLine >= 0 && distance <= m_halfLine)
                m_onLine = true;
            else if (outline && distance == 0)
                m_onOutline = true;
        }
    }

    Point m_p;
    const std::vector<LineStyle> *m_lines;
    uint32_t m_generation = 0;
    uint32_t m_fill0 = 0;
    uint32_t m_fill1 = 0;
    double m_halfLine = -1;
    bool m_onLine = false;
    bool m_onOutline = false;
    std::vector<std::pair<uint64_t, bool>> m_parity;
};

} // namespace

std::optional<Point> unmap(const Affine &m, Point p)
{
    const double det = m.determinant();
    if (std::abs(det) < 1e-12)
        return std::nullopt;
    const double x = p.x - m.tx;
    const double y = p.y - m.ty;
    return Point{(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
}

bool shapeContains(const ShapeWithStyle &shape, const Rect &bounds, Point p)
{
    if (!emptyRect(bounds) && !inRect(bounds, p))
        return false;
    EdgeWalker walker(p, &shape.lineStyles);
    walker.walk(shape.records);
    return walker.inside();
}

bool edgesContain(const Shape &edges, const Rect &bounds, Point p)
{
    if (!emptyRect(bounds) && !inRect(bounds, p))
        return false;
    EdgeWalker walker(p, nullptr);
    walker.walk(edges.records);
    return walker.inside();
}

bool characterContains(const Player &player, const Character *c, uint16_t ratio, Point p, int nesting)
{
    if (!c || nesting >= PlayerLimits::MaxNesting)
        return false;
    switch (c->kind) {
    case CharacterKind::Shape: {
        const DefineShape &def = *static_cast<const ShapeCharacter *>(c)->def;
        return shapeContains(def.shapes, def.shapeBounds, p);
    }
    case CharacterKind::MorphShape: {
        // The nearer end stands for the whole morph: pointing needs no finer shape.
        const DefineMorphShape &def = *static_cast<const MorphShapeCharacter *>(c)->def;
        return ratio < 32768 ? edgesContain(def.startEdges, def.startBounds, p)
                             : edgesContain(def.endEdges, def.endBounds, p);
    }
    case CharacterKind::Text:
        return inRect(static_cast<const TextCharacter *>(c)->def->textBounds, p);
    case CharacterKind::EditText:
        return inRect(static_cast<const EditTextCharacter *>(c)->def->bounds, p);
    case CharacterKind::Sprite: {
        const TimelineDef &timeline = static_cast<const SpriteCharacter *>(c)->timeline;
        // With no frames, what its tail places is what it shows.
        const TimelineDef::Frame &first = timeline.frames.empty() ? timeline.tail : timeline.frames.front();
        for (const Tag *tag : first.tags) {
            const Character *child = nullptr;
            Affine m;
            uint16_t childRatio = 0;
            if (const auto *po = std::get_if<PlaceObject2>(&tag->body)) {
                if (po->move || !po->characterId || po->clipDepth)
                    continue;
                child = player.character(*c, *po->characterId);
                if (po->matrix)
                    m = Affine::from(*po->matrix);
                childRatio = po->ratio.value_or(0);
            } else if (const auto *po1 = std::get_if<PlaceObject>(&tag->body)) {
                child = player.character(*c, po1->characterId);
                m = Affine::from(po1->matrix);
            } else {
                continue;
            }
            const std::optional<Point> q = unmap(m, p);
            if (q && characterContains(player, child, childRatio, *q, nesting + 1))
                return true;
        }
        return false;
    }
    case CharacterKind::Button: {
        const auto *button = static_cast<const ButtonCharacter *>(c);
        if (!button->records)
            return false;
        for (const ButtonRecord &r : *button->records) {
            if (!r.buttonStateHitTest)
                continue;
            const std::optional<Point> q = unmap(Affine::from(r.placeMatrix), p);
            if (q && characterContains(player, player.character(*c, r.characterId), 0, *q, nesting + 1))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool objectContains(const Player &player, const DisplayObject &obj, Point p, int nesting, bool skipMaskParts)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return false;
    const std::optional<Point> q = unmap(obj.matrix, p);
    if (!q)
        return false;
    if (obj.drawing && obj.drawing->hasBounds && shapeContains(obj.drawing->shape, obj.drawing->bounds, *q))
        return true;
    const DisplayList *children = obj.timeline ? &obj.timeline->displayList() : obj.buttonState.get();
    if (!children)
        return characterContains(player, obj.character, obj.ratio, *q, nesting);
    for (const auto &[depth, child] : *children) {
        if (child.clipDepth == 0 && !child.isMask && !(skipMaskParts && child.maskPart)
            && objectContains(player, child, *q, nesting + 1, skipMaskParts))
            return true;
    }
    return false;
}

} // namespace swf
