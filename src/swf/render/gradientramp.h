#pragma once

#include "format/types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace swf {

// A gradient is drawn from a table of 256 colours across its square, each entry holding for
// 1/256 of it, and one more colour for everything past its end (the start pads with entry 0).
inline constexpr int GradientEntries = 256;
using GradientTable = std::array<Rgba, GradientEntries + 1>;

// The table the original player builds from a gradient's records. It walks the records with
// one step at most per entry, moving on once the entry passes the current record's ratio; an
// entry between a record and the next takes their blend when the next ratio is higher, else
// the earlier colour. So records out of order make a jump one entry late, and records sharing
// a ratio show one per entry after it, the last of them only as the start of what follows.
// No records is opaque black; one record fills its colour. `linearLight` (interpolation mode 1
// of later files) blends in linear RGB held to 8 bits, as that player does.
GradientTable gradientTable(const std::vector<GradRecord> &records, bool linearLight = false);

enum class GradientShape : uint8_t { Linear, Radial, Focal };
enum class GradientSpread : uint8_t { Pad, Reflect, Repeat };

// Gradients span a square from -16384 to 16384 in their own space; the fill's matrix places it.
inline constexpr double GradientHalfSize = 16384.0;

// Where a point of the gradient's space lies along it, in table entries: 0 at the start, 256 at
// the end (the square's right side, or its circle). A focal gradient (`focal`: the focal point's
// place on the x axis, inside -1..1) runs from the focal point to the circle.
double gradientPosition(GradientShape shape, double x, double y, double focal = 0);

// The table entry for a position: padded with the first entry and the colour past the end, or
// repeated or reflected every 256 entries. Not a number takes the first entry.
int gradientEntry(double position, GradientSpread spread);

// One row of pixels of a gradient: `count` colours from `colours` (the table's 257 entries, in
// whatever pixel format the caller keeps), the first for the point (x, y) of the gradient's
// space, each next one (dx, dy) further.
void gradientRow(GradientShape shape, GradientSpread spread, double focal, double x, double y, double dx,
                 double dy, int count, const uint32_t *colours, uint32_t *out);

} // namespace swf
