/*
 * Turns shape records, a stream of style changes and pen-relative edges, into one path per fill or
 * line style in use. shapeToPaths sorts each edge into the lists of the styles it touches;
 * joinContours then links a fill's edges by matching end points, while strokePath keeps a line's
 * edges in record order. glyphToPath takes the same route with a single fill. morphAt works a step
 * earlier: it blends two record streams into an ordinary ShapeWithStyle, in the form shapeToPaths
 * reads. No state outlives a call.
 */
#include "shapepaths.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace swf {

namespace {

struct Point
{
    double x = 0, y = 0;
};

struct Edge
{
    Point from, control, to;
    bool curve = false;

    // Swaps the ends but keeps the control point, so the reversed edge traces the same curve
    // backwards.
    Edge reversed() const { return Edge{to, control, from, curve}; }
};

// Shape coordinates are whole twips, morph shapes land on them too; a key of 1/16 twip keeps
// points that should meet from missing each other by rounding noise.
uint64_t pointKey(const Point &p)
{
    const auto qx = static_cast<int64_t>(std::llround(p.x * 16.0));
    const auto qy = static_cast<int64_t>(std::llround(p.y * 16.0));
    // The mask matters for negative y: sign extension would otherwise flip the bits of the x half.
    // For y = -1, qy is -16 and only 0xfffffff0 enters the low half.
    return (static_cast<uint64_t>(qx) << 32) ^ (static_cast<uint64_t>(qy) & 0xffffffffu);
}

// The edges gathered under one pair of style tables. fillEdges and lineEdges are sized to match
// fills and lines, so one zero-based index serves both the style and its edges.
struct Layer
{
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<std::vector<Edge>> fillEdges;
    std::vector<std::vector<Edge>> lineEdges;

    Layer(const std::vector<FillStyle> &f, const std::vector<LineStyle> &l)
        : fills(f), lines(l), fillEdges(f.size()), lineEdges(l.size())
    {
    }
};

// Writes only where the edge ends, so the path must already stand at e.from, through a Move or the
// previous segment. The control point of a straight edge is ignored.
void appendSegment(VectorPath &path, const Edge &e)
{
    if (e.curve)
        path.segments.push_back({PathSegment::Op::Quad, e.to.x, e.to.y, e.control.x, e.control.y});
    else
        path.segments.push_back({PathSegment::Op::Line, e.to.x, e.to.y, 0, 0});
}

// Joins one fill's directed edges into closed contours.
VectorPath joinContours(const std::vector<Edge> &edges)
{
    VectorPath path;
    std::unordered_multimap<uint64_t, size_t> byStart;
    byStart.reserve(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(pointKey(edges[i].from), i);
    std::vector<bool> used(edges.size(), false);

    // Takes an unused edge starting at p out of the index and returns its number, or -1 when none
    // is left. Erasing it keeps later lookups at a busy point from passing over spent edges again.
    auto takeFrom = [&](const Point &p) -> long {
        auto range = byStart.equal_range(pointKey(p));
        for (auto it = range.first; it != range.second; ++it) {
            if (!used[it->second]) {
                const size_t i = it->second;
                byStart.erase(it);
                return long(i);
            }
        }
        return -1;
    };

    // Each round begins a contour at the lowest unused edge. Edges A-B, C-A, B-C come out as Move
    // A, Line B, Line C, Line A, whatever their order in the records. The walk must end, since
    // every step uses up one edge.
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        const Point start = edges[first].from;
        const uint64_t startKey = pointKey(start);
        path.segments.push_back({PathSegment::Op::Move, start.x, start.y, 0, 0});
        long cur = long(first);
        // Remove `first` from the start index so it is not picked again.
        auto range = byStart.equal_range(startKey);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == first) {
                byStart.erase(it);
                break;
            }
        }
        while (cur >= 0) {
            used[size_t(cur)] = true;
            const Edge &e = edges[size_t(cur)];
            appendSegment(path, e);
            // Tested before looking for a successor, so a contour closes at its first return to
            // the start even when another contour begins at the same point.
            if (pointKey(e.to) == startKey)
                break;
            cur = takeFrom(e.to);
        }
        // An unclosed contour (a broken file) is closed by a straight line, as a fill must be.
    }
    return path;
}

// Unlike a fill, a line keeps the order it was drawn in. A Move is written only where an edge does
// not begin at the last end point, so touching edges stay one continuous stroke, with joins
// instead of caps between them.
VectorPath strokePath(const std::vector<Edge> &edges)
{
    VectorPath path;
    bool havePen = false;
    Point pen;
    for (const Edge &e : edges) {
        if (!havePen || pointKey(pen) != pointKey(e.from))
            path.segments.push_back({PathSegment::Op::Move, e.from.x, e.from.y, 0, 0});
        appendSegment(path, e);
        pen = e.to;
        havePen = true;
    }
    return path;
}

} // namespace

std::vector<StyledPath> shapeToPaths(const std::vector<FillStyle> &fillStyles,
                                     const std::vector<LineStyle> &lineStyles,
                                     const std::vector<ShapeRecord> &records)
{
    // One layer per pair of style tables, in record order. addEdge asks for layers.back() each
    // time, because adding a layer changes the current one and may move the vector's storage.
    std::vector<Layer> layers;
    layers.emplace_back(fillStyles, lineStyles);
    Point pen;
    // Style numbers count from 1 within the current layer; 0 means no style.
    uint32_t fill0 = 0, fill1 = 0, line = 0;

    auto addEdge = [&](const Edge &e) {
        Layer &layer = layers.back();
        // With the same fill on both sides the edge is no boundary of it and is left out.
        // Otherwise fill1 gets the edge as drawn and fill0 gets it reversed, so a fill's edges all
        // run with the fill on the same side and can be chained end to start. Numbers beyond the
        // table are ignored.
        if (fill0 != fill1) {
            if (fill1 > 0 && fill1 <= layer.fills.size())
                layer.fillEdges[fill1 - 1].push_back(e);
            if (fill0 > 0 && fill0 <= layer.fills.size())
                layer.fillEdges[fill0 - 1].push_back(e.reversed());
        }
        if (line > 0 && line <= layer.lines.size())
            layer.lineEdges[line - 1].push_back(e);
    };

    const size_t count = std::min(records.size(), MaxShapeRecords);
    for (size_t i = 0; i < count; ++i) {
        const ShapeRecord &r = records[i];
        if (const auto *sc = std::get_if<StyleChangeRecord>(&r)) {
            // Must come before the style numbers are read: those in this same record already refer
            // to the new tables, and the old selections would point at unrelated styles.
            if (sc->stateNewStyles) {
                layers.emplace_back(sc->fillStyles, sc->lineStyles);
                fill0 = fill1 = line = 0;
            }
            // Despite the field names, a move is measured from the shape's origin, so it replaces
            // the pen instead of adding to it.
            if (sc->stateMoveTo)
                pen = Point{double(sc->moveDeltaX.value), double(sc->moveDeltaY.value)};
            if (sc->stateFillStyle0)
                fill0 = sc->fillStyle0;
            if (sc->stateFillStyle1)
                fill1 = sc->fillStyle1;
            if (sc->stateLineStyle)
                line = sc->lineStyle;
        } else if (const auto *se = std::get_if<StraightEdgeRecord>(&r)) {
            const Point to{pen.x + se->deltaX.value, pen.y + se->deltaY.value};
            addEdge(Edge{pen, pen, to, false});
            pen = to;
        } else if (const auto *ce = std::get_if<CurvedEdgeRecord>(&r)) {
            const Point control{pen.x + ce->controlDeltaX.value, pen.y + ce->controlDeltaY.value};
            // The anchor delta counts from the control point, not from the pen.
            const Point to{control.x + ce->anchorDeltaX.value, control.y + ce->anchorDeltaY.value};
            addEdge(Edge{pen, control, to, true});
            pen = to;
        }
    }

    std::vector<StyledPath> out;
    // Within a layer all fills come before all lines, and layers keep their order, so a painter
    // going through the result puts outlines over their own fills and later layers over earlier
    // ones. Styles without edges yield no path.
    for (const Layer &layer : layers) {
        for (size_t f = 0; f < layer.fills.size(); ++f) {
            if (layer.fillEdges[f].empty())
                continue;
            StyledPath sp;
            sp.kind = StyledPath::Kind::Fill;
            sp.fill = layer.fills[f];
            sp.path = joinContours(layer.fillEdges[f]);
            out.push_back(std::move(sp));
        }
        for (size_t l = 0; l < layer.lines.size(); ++l) {
            if (layer.lineEdges[l].empty())
                continue;
            StyledPath sp;
            sp.kind = StyledPath::Kind::Line;
            sp.line = layer.lines[l];
            sp.path = strokePath(layer.lineEdges[l]);
            out.push_back(std::move(sp));
        }
    }
    return out;
}

// The single default fill only gives style number 1 a place to collect edges; its colour is
// dropped with the StyledPath. As the line table is empty, line edges find no style.
VectorPath glyphToPath(const Shape &glyph)
{
    const std::vector<FillStyle> oneFill(1);
    std::vector<StyledPath> paths = shapeToPaths(oneFill, {}, glyph.records);
    VectorPath out;
    for (StyledPath &p : paths) {
        if (p.kind == StyledPath::Kind::Fill)
            out.segments.insert(out.segments.end(), p.path.segments.begin(), p.path.segments.end());
    }
    return out;
}

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

uint8_t lerp8(uint8_t a, uint8_t b, double t)
{
    // Rounds to nearest instead of truncating: 0 to 255 at t = 0.5 gives 128.
    return uint8_t(std::clamp(std::lround(lerp(a, b, t)), 0L, 255L));
}

Rgba lerpColor(Rgba a, Rgba b, double t)
{
    return Rgba{lerp8(a.r, b.r, t), lerp8(a.g, b.g, t), lerp8(a.b, b.b, t), lerp8(a.a, b.a, t)};
}

int32_t lerpFixed(int32_t a, int32_t b, double t)
{
    return int32_t(std::lround(lerp(a, b, t)));
}

// Blends the stored integers directly; a factor common to both ends does not affect a linear
// blend, so no conversion is needed.
Matrix lerpMatrix(const Matrix &a, const Matrix &b, double t)
{
    Matrix m;
    m.scaleX = lerpFixed(a.scaleX, b.scaleX, t);
    m.scaleY = lerpFixed(a.scaleY, b.scaleY, t);
    m.rotateSkew0 = lerpFixed(a.rotateSkew0, b.rotateSkew0, t);
    m.rotateSkew1 = lerpFixed(a.rotateSkew1, b.rotateSkew1, t);
    m.translateX = Twips{lerpFixed(a.translateX.value, b.translateX.value, t)};
    m.translateY = Twips{lerpFixed(a.translateY.value, b.translateY.value, t)};
    return m;
}

// The type and bitmap id are shared by both ends and copied; colours, gradient stops and matrices
// are blended. Each gradient record holds its own start and end, so stops are paired by position.
FillStyle blendFill(const MorphFillStyle &m, double t)
{
    FillStyle f;
    f.type = m.type;
    f.color = lerpColor(m.startColor, m.endColor, t);
    f.gradientMatrix = lerpMatrix(m.startGradientMatrix, m.endGradientMatrix, t);
    for (const MorphGradRecord &g : m.gradient)
        f.gradient.records.push_back(GradRecord{lerp8(g.startRatio, g.endRatio, t), lerpColor(g.startColor, g.endColor, t)});
    f.bitmapId = m.bitmapId;
    f.bitmapMatrix = lerpMatrix(m.startBitmapMatrix, m.endBitmapMatrix, t);
    return f;
}

LineStyle blendLine(const MorphLineStyle &m, double t)
{
    return LineStyle{Twips{lerpFixed(m.startWidth.value, m.endWidth.value, t)}, lerpColor(m.startColor, m.endColor, t)};
}

// An edge as control and anchor points relative to its start; straight edges get their
// midpoint as control so a straight edge can blend with a curved one.
struct RelEdge
{
    double cx, cy, ax, ay; // control, anchor: relative to the start
    bool curve;
};

// Takes edge records only: std::get throws on a style change, so callers test with isEdge first. A
// curve with control delta (10, 0) and anchor delta (10, 20) gives the anchor (20, 20) from its
// start.
RelEdge relEdge(const ShapeRecord &r)
{
    if (const auto *se = std::get_if<StraightEdgeRecord>(&r)) {
        const double dx = se->deltaX.value, dy = se->deltaY.value;
        return RelEdge{dx / 2, dy / 2, dx, dy, false};
    }
    const auto &ce = std::get<CurvedEdgeRecord>(r);
    const double cx = ce.controlDeltaX.value, cy = ce.controlDeltaY.value;
    return RelEdge{cx, cy, cx + ce.anchorDeltaX.value, cy + ce.anchorDeltaY.value, true};
}

bool isEdge(const ShapeRecord &r)
{
    return !std::holds_alternative<StyleChangeRecord>(r);
}

} // namespace

// Ratio 0 gives the start shape and 65535 the end shape. The start records lead: they decide the
// styles and the number of edges, and end edges are matched to them in order. Each shape has its
// own pen, because the blend is made between absolute positions.
ShapeWithStyle morphAt(const DefineMorphShape &morph, uint16_t ratio)
{
    const double t = ratio / 65535.0;
    ShapeWithStyle out;
    for (const MorphFillStyle &f : morph.morphFillStyles)
        out.fillStyles.push_back(blendFill(f, t));
    for (const MorphLineStyle &l : morph.morphLineStyles)
        out.lineStyles.push_back(blendLine(l, t));

    const auto &startRecs = morph.startEdges.records;
    const auto &endRecs = morph.endEdges.records;
    size_t e = 0;
    Point startPen, endPen;
    long long outX = 0, outY = 0; // the blended pen, in whole twips so deltas add up exactly

    // Returns the next end edge and steps past it, or null when the end shape has run out.
    auto nextEndEdge = [&]() -> const ShapeRecord * {
        // Style changes in the end shape only move its pen.
        while (e < endRecs.size() && !isEdge(endRecs[e])) {
            const auto &sc = std::get<StyleChangeRecord>(endRecs[e]);
            if (sc.stateMoveTo)
                endPen = Point{double(sc.moveDeltaX.value), double(sc.moveDeltaY.value)};
            ++e;
        }
        return e < endRecs.size() ? &endRecs[e++] : nullptr;
    };

    const size_t count = std::min(startRecs.size(), MaxShapeRecords);
    for (size_t s = 0; s < count; ++s) {
        const ShapeRecord &r = startRecs[s];
        if (const auto *sc = std::get_if<StyleChangeRecord>(&r)) {
            StyleChangeRecord blended = *sc;
            blended.stateNewStyles = false; // morph shapes have one style table
            blended.fillStyles.clear();
            blended.lineStyles.clear();
            if (sc->stateMoveTo) {
                startPen = Point{double(sc->moveDeltaX.value), double(sc->moveDeltaY.value)};
                // The end shape's matching move, when it has one here.
                if (e < endRecs.size() && !isEdge(endRecs[e])) {
                    const auto &esc = std::get<StyleChangeRecord>(endRecs[e]);
                    if (esc.stateMoveTo)
                        endPen = Point{double(esc.moveDeltaX.value), double(esc.moveDeltaY.value)};
                    // Consumes this end record even if it holds no move, so that it is not read
                    // again for the next edge.
                    ++e;
                }
                outX = std::llround(lerp(startPen.x, endPen.x, t));
                outY = std::llround(lerp(startPen.y, endPen.y, t));
                blended.moveDeltaX = Twips{int32_t(outX)};
                blended.moveDeltaY = Twips{int32_t(outY)};
            }
            out.records.push_back(std::move(blended));
            continue;
        }
        const ShapeRecord *endRec = nextEndEdge();
        const RelEdge a = relEdge(r);
        // When the end shape has fewer edges, the start edge is used for both sides and keeps its
        // form, shifted by the distance between the pens.
        const RelEdge b = endRec ? relEdge(*endRec) : a;
        const double sx = startPen.x, sy = startPen.y, ex = endPen.x, ey = endPen.y;
        const double cx = lerp(sx + a.cx, ex + b.cx, t), cy = lerp(sy + a.cy, ey + b.cy, t);
        // Positions are rounded, not deltas, so errors cannot add up. Two edges of 1 twip becoming
        // 2 at ratio 32768 end at 2 and 3, giving deltas 2 and 1; rounding each delta alone would
        // reach 4.
        const long long ax = std::llround(lerp(sx + a.ax, ex + b.ax, t));
        const long long ay = std::llround(lerp(sy + a.ay, ey + b.ay, t));
        startPen = Point{sx + a.ax, sy + a.ay};
        endPen = Point{ex + b.ax, ey + b.ay};
        // Stays straight only if both sides are; one curved side makes the result a curve.
        if (!a.curve && !(endRec && b.curve)) {
            out.records.push_back(StraightEdgeRecord{Twips{int32_t(ax - outX)}, Twips{int32_t(ay - outY)}});
        } else {
            // The anchor delta is taken from the rounded control point, so both deltas together
            // land exactly on (ax, ay), where the next edge starts.
            const long long icx = std::llround(cx), icy = std::llround(cy);
            out.records.push_back(CurvedEdgeRecord{Twips{int32_t(icx - outX)}, Twips{int32_t(icy - outY)},
                                                   Twips{int32_t(ax - icx)}, Twips{int32_t(ay - icy)}});
        }
        outX = ax;
        outY = ay;
    }
    return out;
}

} // namespace swf
