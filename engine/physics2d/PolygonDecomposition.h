// Splits a simple polygon outline (either winding, concave allowed) into
// convex pieces of at most `maxVertices` vertices, counterclockwise.
#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

std::vector<std::vector<Vec2>> DecomposePolygon(const std::vector<Vec2>& outline, int maxVertices = 8);

// Convex hull of the points (counterclockwise), with points closer than
// `weld` merged and collinear points dropped. Fewer than 3 points when degenerate.
std::vector<Vec2> ConvexHull(const std::vector<Vec2>& points, float weld);

}  // namespace engine
