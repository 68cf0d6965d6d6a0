/*
 * Cuts a closed outline into convex pieces and builds convex hulls, both resting on one signed
 * turn test. Decomposition drops redundant points, makes the winding counterclockwise, clips ears
 * into triangles, then greedily merges neighbours that share an edge. Until the final output,
 * polygons are lists of indices into the cleaned points, so shared edges are matched by index
 * rather than by coordinates. The hull is a separate path that uses only the turn test, and no
 * state outlives a call.
 */
#include "engine/physics2d/PolygonDecomposition.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Twice the signed area of triangle o, a, b: positive for a left turn. (0,0), (1,0), (0,1) gives
// 1.
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

float SignedArea(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += Vec2::Cross(p[i], p[(i + 1) % p.size()]);
  return 0.5f * a;
}

// Drops repeated and collinear points of a closed outline.
std::vector<Vec2> Clean(std::vector<Vec2> p, float eps) {
  // Each erase gives the neighbours new neighbours, so the scan restarts until a full pass removes
  // nothing. Fewer than 3 points may remain; the caller checks.
  bool changed = true;
  while (changed && p.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
      Vec2 prev = p[(i + p.size() - 1) % p.size()];
      Vec2 cur = p[i];
      Vec2 next = p[(i + 1) % p.size()];
      float len = (next - prev).magnitude();
      // The cross product is cur's distance from the line prev-next times len, so this compares
      // that distance with eps.
      if ((cur - prev).sqrMagnitude() < eps * eps || std::fabs(Cross(prev, cur, next)) <= eps * std::max(len, 1e-6f)) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  return p;
}

// Needs a counterclockwise triangle. Points on an edge count as inside, so a vertex lying on a
// would-be diagonal blocks that ear.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Collinear vertices pass, and the small tolerance keeps rounding from rejecting a straight run.
bool IsConvex(const std::vector<Vec2>& pts, const std::vector<int>& poly) {
  size_t n = poly.size();
  for (size_t i = 0; i < n; ++i)
    if (Cross(pts[poly[i]], pts[poly[(i + 1) % n]], pts[poly[(i + 2) % n]]) < -1e-7f) return false;
  return true;
}

// Vertices that are not strictly convex corners do not count towards the limit.
int CornerCount(const std::vector<Vec2>& pts, const std::vector<int>& poly) {
  int count = 0;
  size_t n = poly.size();
  for (size_t i = 0; i < n; ++i)
    if (Cross(pts[poly[(i + n - 1) % n]], pts[poly[i]], pts[poly[(i + 1) % n]]) > 1e-7f) ++count;
  return count;
}

}  // namespace

std::vector<Vec2> ConvexHull(const std::vector<Vec2>& in, float weld) {
  std::vector<Vec2> p;
  for (Vec2 v : in) {
    bool dup = false;
    for (Vec2 q : p)
      if ((q - v).sqrMagnitude() < weld * weld) dup = true;
    if (!dup) p.push_back(v);
  }
  if (p.size() < 3) return {};
  // Sorting by x, then y, lets one forward sweep build the lower chain and one backward sweep the
  // upper.
  std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Vec2> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // t keeps the upper sweep from popping the finished lower chain. The sweep starts at the
  // second-last point, as the last is already in h.
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The upper sweep ends on the starting point again, so the repeat is cut. Three collinear points
  // leave 2 here and return empty.
  h.resize(k - 1);
  return h.size() >= 3 ? h : std::vector<Vec2>{};
}

std::vector<std::vector<Vec2>> DecomposePolygon(const std::vector<Vec2>& outline, int maxVertices) {
  std::vector<std::vector<Vec2>> out;
  float extent = 0;
  for (Vec2 v : outline) extent = std::max({extent, std::fabs(v.x), std::fabs(v.y)});
  // The tolerance grows with the coordinates: an extent of 10 gives 1e-5, while anything up to 1
  // gives 1e-6.
  float eps = 1e-6f * std::max(extent, 1.0f);
  std::vector<Vec2> pts = Clean(outline, eps);
  if (pts.size() < 3) return out;
  // The later tests read a positive cross product as a convex corner, which holds only for
  // counterclockwise order.
  if (SignedArea(pts) < 0) std::reverse(pts.begin(), pts.end());
  int n = static_cast<int>(pts.size());

  // Ear clipping into triangles.
  std::vector<std::vector<int>> polys;
  std::vector<int> ring(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ring[static_cast<size_t>(i)] = i;
  while (ring.size() > 3) {
    size_t m = ring.size();
    bool clipped = false;
    for (size_t i = 0; i < m; ++i) {
      int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
      if (Cross(pts[a], pts[b], pts[c]) <= eps * eps) continue;
      bool inside = false;
      for (size_t k = 0; k < m && !inside; ++k) {
        int q = ring[k];
        if (q == a || q == b || q == c) continue;
        // Where the outline touches itself, a different index can have a corner's exact position;
        // counting it as inside would block the ear.
        if (pts[q] == pts[a] || pts[q] == pts[b] || pts[q] == pts[c]) continue;
        inside = InTriangle(pts[q], pts[a], pts[b], pts[c]);
      }
      if (inside) continue;
      polys.push_back({a, b, c});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      // Not a simple outline (or numerically stuck): cut the flattest corner off.
      size_t best = 0;
      float bestCross = -1e30f;
      for (size_t i = 0; i < m; ++i) {
        float cr = Cross(pts[ring[(i + m - 1) % m]], pts[ring[i]], pts[ring[(i + 1) % m]]);
        if (cr > bestCross) {
          bestCross = cr;
          best = i;
        }
      }
      if (bestCross > 0) polys.push_back({ring[(best + m - 1) % m], ring[best], ring[(best + 1) % m]});
      // Erasing even when no triangle was emitted shortens the ring on each pass, so the loop
      // ends.
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(best));
    }
  }
  if (ring.size() == 3 && Cross(pts[ring[0]], pts[ring[1]], pts[ring[2]]) > 0) polys.push_back(ring);

  // Merge neighbours across shared diagonals while the result stays convex and small.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < polys.size() && !merged; ++i) {
      for (size_t j = i + 1; j < polys.size() && !merged; ++j) {
        const auto& P = polys[i];
        const auto& Q = polys[j];
        for (size_t e = 0; e < P.size() && !merged; ++e) {
          int u = P[e], v = P[(e + 1) % P.size()];
          for (size_t f = 0; f < Q.size(); ++f) {
            // Both polygons run counterclockwise, so a shared edge appears in opposite directions.
            if (Q[f] != v || Q[(f + 1) % Q.size()] != u) continue;
            // P: ... u v ...   Q: ... v u ...  ->  P up to u, then Q after u round to v, then P after v.
            std::vector<int> r;
            // A square clips into P = {3,0,1} and Q = {1,2,3}, with u = 1 and v = 3. This loop
            // yields 3,0,1 and the next adds 2.
            for (size_t k = 0; k < P.size(); ++k) {
              size_t idx = (e + 1 + k) % P.size();  // starts at v
              r.push_back(P[idx]);
              if (P[idx] == u) break;
            }
            for (size_t k = 2; k < Q.size(); ++k) r.push_back(Q[(f + k) % Q.size()]);
            if (IsConvex(pts, r) && CornerCount(pts, r) <= maxVertices) {
              polys[i] = r;
              polys.erase(polys.begin() + static_cast<std::ptrdiff_t>(j));
              merged = true;
            }
            break;
          }
        }
      }
    }
  }

  // Collinear vertices are dropped only now, since removing them earlier would break the index
  // match between neighbouring edges. The threshold equals CornerCount's, so merged pieces keep to
  // maxVertices.
  for (const auto& poly : polys) {
    std::vector<Vec2> piece;
    size_t m = poly.size();
    for (size_t i = 0; i < m; ++i) {
      // Keep strict corners only.
      if (Cross(pts[poly[(i + m - 1) % m]], pts[poly[i]], pts[poly[(i + 1) % m]]) > 1e-7f) piece.push_back(pts[poly[i]]);
    }
    if (piece.size() >= 3) out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace engine
