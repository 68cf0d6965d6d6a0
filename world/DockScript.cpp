/*
 * Builds a dock's collider and mesh from the surface points held by the base class. Start calls
 * Setup, which first makes the closed outline with Outline and then reuses its lower half for the
 * mesh, so the drawn underside matches the solid one. The vertex and index layouts are fixed by
 * rowCount, and the array sizes depend on them.
 */
#include "world/DockScript.h"

#include <array>

#include "engine/core/GameObject.h"
#include "engine/physics2d/PolygonCollider2D.h"

namespace cragway {

using namespace engine;

void DockScript::Reflect(Fields& f) {
  TerrainPiece::Reflect(f);
  f.field("dockThicknes", dockThicknes);
}

void DockScript::Start() { Setup(false); }

// Turns the segment direction by 90 degrees and scales it to the thickness. From (0,0) to (2,0)
// with 0.4, s is (-0.4,0) and the result is (2,-0.4). Coinciding points give a zero offset, which
// avoids a division by zero.
Vec2 DockScript::Outline(Vec2 p1, Vec2 p2, float thickness) {
  Vec2 d = p1 - p2;
  float len = d.magnitude();
  Vec2 s = len > 0 ? d * (thickness / len) : Vec2{};
  return {p2.x - s.y, p2.y + s.x};
}

void DockScript::Setup(bool /*createCollider*/) {
  if (!CheckPoints("Dock")) return;
  ComputeShape();  // kept for the shared record; a dock does not use them
  const int n = static_cast<int>(points.size());
  const float t = dockThicknes;
  auto P = [&](int i) { return points[static_cast<size_t>(i)]; };

  // 2-4. Collider outline: the surface left to right, then back below it.
  std::vector<Vec2> outline(static_cast<size_t>(2 * n));
  for (int i = 0; i < n; ++i) outline[static_cast<size_t>(i)] = P(i);
  // Slot n + k lies below point n - 1 - k, so the point below i is at 2n - 1 - i, the index
  // fillRows reads.
  for (int k = 0; k <= n - 2; ++k) outline[static_cast<size_t>(n + k)] = Outline(P(n - 2 - k), P(n - 1 - k), t);
  // The first point has no predecessor, so one is made by extending the first segment backwards,
  // or one unit to the left for a lone point.
  Vec2 before = n > 1 ? P(0) * 2 - P(1) : P(0) - Vec2{1, 0};
  outline[static_cast<size_t>(2 * n - 1)] = Outline(before, P(0), t);
  auto* poly = GetComponent<PolygonCollider2D>();
  if (!poly) poly = gameObject().AddComponent<PolygonCollider2D>();
  poly->setSharedMaterial(material);
  poly->setPoints(outline);

  // 5, 6. Rows and segment triangles.
  std::vector<Vec3> v(static_cast<size_t>(rowCount * n + 8));
  std::vector<Vec2> uv(v.size());
  // Each of the n - 1 segments takes 18 indices and the two caps take 12: three points give 48
  // indices and 26 vertices.
  std::vector<int32_t> tris(static_cast<size_t>(18 * n - 6));
  const float h = halfWidth;
  // Rows 1 and 2, and rows 3 and 4, coincide so that adjoining faces share no vertices and keep a
  // hard edge when normals are computed. The texture advances 0.1 per point, whatever the spacing.
  auto fillRows = [&](int i) {
    Vec2 p = P(i), q = outline[static_cast<size_t>(2 * n - 1 - i)];
    float u = static_cast<float>(i) * 0.1f;
    size_t r = static_cast<size_t>(rowCount * i);
    v[r + 0] = {p.x, p.y, h};
    uv[r + 0] = {u, 1};
    v[r + 1] = {p.x, p.y, -h};
    uv[r + 1] = {u, 0.54f};
    v[r + 2] = {p.x, p.y, -h};
    uv[r + 2] = {u, 0.54f};
    v[r + 3] = {q.x, q.y, -h};
    uv[r + 3] = {u, 0.46f};
    v[r + 4] = {q.x, q.y, -h};
    uv[r + 4] = {u, 0.46f};
    v[r + 5] = {q.x, q.y, h};
    uv[r + 5] = {u, 0};
  };
  auto fillSegment = [&](int k) {
    size_t at = static_cast<size_t>(18 * k);
    // The three row pairs are the top, the front and the underside, each a quad of two triangles
    // reaching to the next point's rows.
    for (int a : {rowCount * k, rowCount * k + 2, rowCount * k + 4})
      for (int32_t idx : {a, a + 6, a + 1, a + 1, a + 6, a + 7}) tris[at++] = idx;
  };
  fillRows(0);
  for (int i = 1; i < n; ++i) {
    fillRows(i);
    fillSegment(i - 1);
  }

  // 7. End caps.
  const int e = rowCount * n;
  const int last = rowCount * (n - 1);
  const std::array<int, 4> rows = {0, 1, 4, 5};
  for (int k = 0; k < 4; ++k) {
    // Right cap: the last point's rows, texture of the first vertices.
    v[static_cast<size_t>(e + k)] = v[static_cast<size_t>(last + rows[static_cast<size_t>(k)])];
    uv[static_cast<size_t>(e + k)] = uv[static_cast<size_t>(k)];
    // Left cap: the first point's rows with their texture.
    v[static_cast<size_t>(e + 4 + k)] = v[static_cast<size_t>(rows[static_cast<size_t>(k)])];
    uv[static_cast<size_t>(e + 4 + k)] = uv[static_cast<size_t>(rows[static_cast<size_t>(k)])];
  }
  size_t at = static_cast<size_t>(18 * (n - 1));
  // The right cap winds opposite to the left one, since the two face away from each other.
  for (int32_t idx : {e, e + 2, e + 1, e + 3, e + 2, e, e + 4, e + 5, e + 6, e + 4, e + 6, e + 7}) tris[at++] = idx;

  // 8. Mesh, renderer and filter.
  auto mesh = std::make_shared<Mesh>();
  mesh->name = gameObject().name();
  mesh->setVertices(v);
  mesh->setUV(0, uv);
  mesh->setTriangles(tris);
  mesh->RecalculateNormals();
  UseMesh(std::move(mesh));
}

ENGINE_REGISTER_COMPONENT(DockScript)

}  // namespace cragway
