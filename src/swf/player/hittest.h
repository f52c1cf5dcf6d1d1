#pragma once

#include "format/types.h"
#include "transform.h"

#include <optional>
#include <utility>

namespace swf {

class Player;
struct Character;
struct DisplayObject;

// The point that `m` maps onto `p`; nothing when `m` flattens the plane (a zero scale).
std::optional<Point> unmap(const Affine &m, Point p);

// Whether a point in the shape's own coordinates falls on what the shape draws: inside one of
// its fills or on one of its lines. Curves are followed closely enough for pointing.
bool shapeContains(const ShapeWithStyle &shape, const Rect &bounds, Point p);
// The same for edges without style tables (a morph shape's ends): fills only.
bool edgesContain(const Shape &edges, const Rect &bounds, Point p);

// Whether a character drawn at its own origin covers the point. Sprites count with what their
// first frame places (a button's hit area is not animated); buttons with their hit area.
bool characterContains(const Player &player, const Character *c, uint16_t ratio, Point p, int nesting);
// Whether a placed object (the point in its parent's coordinates) covers the point, with what
// it shows now: a sprite's current frame, a button's current state.
// With `skipMaskParts`, what a clip held while it was a mask is left out.
bool objectContains(const Player &player, const DisplayObject &obj, Point p, int nesting, bool skipMaskParts = false);

} // namespace swf
