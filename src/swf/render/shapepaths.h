#pragma once

#include "format/types.h"

#include <cstdint>
#include <vector>

namespace swf {

// A backend-free path in shape space (twips): move, line and quadratic segments.
struct PathSegment
{
    enum class Op : uint8_t { Move, Line, Quad };
    Op op = Op::Move;
    double x = 0, y = 0;   // end point
    double cx = 0, cy = 0; // control point (Quad)
};

struct VectorPath
{
    std::vector<PathSegment> segments;
    bool empty() const { return segments.empty(); }
};

enum class FillRule : uint8_t { EvenOdd, NonZero };

// One thing to draw: a filled area or a stroked line, with its style.
struct StyledPath
{
    enum class Kind : uint8_t { Fill, Line };
    Kind kind = Kind::Fill;
    VectorPath path;
    FillStyle fill;  // Kind::Fill
    LineStyle line;  // Kind::Line
    FillRule rule = FillRule::EvenOdd;
};

// Turns a shape's records into what to draw, in drawing order. Each fill's edges (those with
// the style on their left as fill1, reversed those with it as fill0) are joined into closed
// contours; lines follow the fills of their style table, and a new style table in mid-shape
// starts a layer drawn over the previous one.
std::vector<StyledPath> shapeToPaths(const std::vector<FillStyle> &fillStyles,
                                     const std::vector<LineStyle> &lineStyles,
                                     const std::vector<ShapeRecord> &records);

// A glyph or other style-less shape: everything with fill style 1 (on either side) as one
// even-odd area.
VectorPath glyphToPath(const Shape &glyph);

// The shape a morph shape takes at `ratio` (0 = start, 65535 = end): styles and edges blended.
ShapeWithStyle morphAt(const DefineMorphShape &morph, uint16_t ratio);

// Limit on the records one shape may turn into paths; the rest are ignored.
inline constexpr size_t MaxShapeRecords = 1u << 20;

} // namespace swf
