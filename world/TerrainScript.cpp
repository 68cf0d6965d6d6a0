/*
 * Turns a list of surface points into ground: a collider line along the surface and a mesh with a
 * top strip, a front face and a cap at the right end. TerrainPiece holds what a piece needs
 * whatever its form: the point check, the shape values, and the renderer and filter set-up.
 * TerrainScript's Setup uses them in a fixed order: CheckPoints thins the list first, since the
 * collider and the mesh both size themselves by it, then ComputeShape gives the values that the
 * vertex rows read. A ceiling goes the same way with its offsets negated.
 */
#include "world/TerrainScript.h"

#include <array>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/render/MeshRenderer.h"

namespace cragway {

using namespace engine;

// ---- TerrainPiece ----

void TerrainPiece::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("material", material)
      .field("materials", materials)
      .field("width", width)
      .field("upperEdge", upperEdge)
      .field("lowerEdge", lowerEdge)
      .field("textureScale", textureScale)
      .field("surfaceOffset", surfaceOffset)
      .field("ceiling", ceiling)
      .field("points", points)
      .field("bounds", bounds)
      .field("controlVertices", controlVertices)
      .field("tangentVertices", tangentVertices)
      .field("minHeight", minHeight)
      .field("minSideHeight", minSideHeight)
      .field("preview", preview);
}

void TerrainPiece::Awake() {
  // Layer 0 is taken as not chosen; a piece given another layer keeps it.
  if (gameObject().layer() == 0) gameObject().setLayer(kTerrainLayer);
}

void TerrainPiece::ComputeShape() {
  // The offset is overwritten below, so the authored value is kept from the first call. Otherwise
  // a second call on a ceiling would flip the sign back.
  if (!shapeComputed_) {
    authoredSurfaceOffset_ = surfaceOffset;
    shapeComputed_ = true;
  }
  halfWidth = width * 0.5f;
  sideHeight = (upperEdge - lowerEdge) * textureScale.y;
  ceilingInt = ceiling ? 1 : 0;
  const float c = static_cast<float>(ceilingInt);
  // Subtracting twice the value negates it for a ceiling and leaves it for a floor: 0.2 becomes
  // 0.2 - 0.4 = -0.2 when c is 1, and stays 0.2 when c is 0.
  surfaceOffset = authoredSurfaceOffset_ - 2 * authoredSurfaceOffset_ * c;
  sideHeight = sideHeight - 2 * sideHeight * c;
}

bool TerrainPiece::CheckPoints(const char* kind) {
  // Neighbours closer than the physics engine's tolerance make a segment it
  // cannot take: the later point of such a pair is dropped, for the collider
  // and the mesh alike.
  const float minGap = Physics2D::kLinearSlop;
  size_t kept = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    // Measured from the last point kept, not from the one just before. With points at 0, 0.6 and
    // 1.2 gaps, the second is dropped and the third stays. The list is packed in place, which
    // works because kept never runs ahead of i.
    if (kept > 0 && (points[i] - points[kept - 1]).sqrMagnitude() < minGap * minGap) continue;
    points[kept++] = points[i];
  }
  points.resize(kept);
  if (!points.empty()) return true;
  Log::Error(std::string(kind) + " '" + gameObject().name() + "' has no surface points; nothing was built");
  // The level is not whole without its ground.
  if (Scene* s = gameObject().scene()) s->ReportLoadError();
  return false;
}

void TerrainPiece::UseMesh(std::shared_ptr<Mesh> mesh) {
  auto* renderer = GetComponent<MeshRenderer>();
  if (!renderer) renderer = gameObject().AddComponent<MeshRenderer>();
  renderer->setEnabled(true);
  renderer->shadowCastingMode = ShadowCastingMode::Off;
  renderer->receiveShadows = true;
  // Ground textures repeat along the piece.
  for (const auto& m : materials)
    if (m)
      if (Texture* t = m->mainTexture()) t->wrapMode = TextureWrapMode::Repeat;
  renderer->setSharedMaterials(materials);
  auto* filter = GetComponent<MeshFilter>();
  if (!filter) filter = gameObject().AddComponent<MeshFilter>();
  filter->setMesh(std::move(mesh));
}

ENGINE_REGISTER_COMPONENT(TerrainPiece)

// ---- TerrainScript ----

void TerrainScript::Start() { Setup(true); }

void TerrainScript::Setup(bool createCollider) {
  // Past this check n is at least 1, which the array sizes and the end cap rely on.
  if (!CheckPoints("Terrain")) return;
  // 1. Shape values.
  ComputeShape();
  const int n = static_cast<int>(points.size());
  const bool ceil = ceilingInt == 1;

  // 2. The collider: the surface closed down to the base line at both ends.
  if (createCollider) {
    std::vector<Vec2> line(static_cast<size_t>(n) + 2);
    Vec2 left{bounds.x, bounds.y}, right{bounds.x + bounds.width, bounds.y};
    line.front() = ceil ? right : left;
    line.back() = ceil ? left : right;
    for (int i = 0; i < n; ++i) line[static_cast<size_t>(i) + 1] = points[static_cast<size_t>(i)];
    auto* edge = GetComponent<EdgeCollider2D>();
    if (!edge) edge = gameObject().AddComponent<EdgeCollider2D>();
    edge->setSharedMaterial(material);
    edge->setPoints(std::move(line));
    edge->setUsedByEffector(true);
    // An effector already on the object keeps its own settings. A new one is solid from one side
    // only, turned half round for a ceiling.
    if (!GetComponent<PlatformEffector2D>()) {
      auto* oneWay = gameObject().AddComponent<PlatformEffector2D>();
      oneWay->setUseOneWay(true);
      oneWay->setRotationalOffset(static_cast<float>(ceilingInt) * 180.0f);
    }
  }

  // 3. Vertex rows and segment triangles.
  std::vector<Vec3> v(static_cast<size_t>(rowCount * n + 6));
  std::vector<Vec2> uv(v.size());
  // Each of the n - 1 segments takes 18 indices and the cap 12, so 18(n - 1) + 12 = 18n - 6. Three
  // points give 48; a single point gives 12, the cap alone.
  std::vector<int32_t> tris(static_cast<size_t>(18 * n - 6));
  const float h = halfWidth, o = surfaceOffset, s = sideHeight, b = bounds.y;

  // Five rows per point: 0 and 1 are the two edges of the top, 2 to 4 run from the surface to the
  // base line on the front. Row 2 repeats row 1 so that the top and the front do not share normals
  // and the edge between them stays sharp.
  auto fillRows = [&](int i) {
    Vec2 p = points[static_cast<size_t>(i)];
    float u = p.x * textureScale.x;
    size_t r = static_cast<size_t>(rowCount * i);
    v[r + 0] = {p.x, p.y + o, h};
    uv[r + 0] = {u, 1};
    v[r + 1] = {p.x, p.y + o, -h};
    uv[r + 1] = {u, upperEdge};
    v[r + 2] = {p.x, p.y + o, -h};
    uv[r + 2] = {u, upperEdge};
    v[r + 3] = {p.x, p.y - s, -h};
    uv[r + 3] = {u, lowerEdge};
    v[r + 4] = {p.x, b, -h};
    uv[r + 4] = {u, 0};
  };
  auto fillSegment = [&](int k) {
    size_t at = static_cast<size_t>(18 * k);
    // Strips start at rows 0, 2 and 3. Rows 1 and 2 lie in the same place, so no strip joins them.
    // The steps of 5 and 6 below count on five rows per point.
    for (int a : {rowCount * k + 0, rowCount * k + 2, rowCount * k + 3}) {
      // On a ceiling sideHeight is negative and the front runs up from the surface, which reverses
      // the faces; swapping two corners of each triangle turns them back to the viewer.
      const std::array<int32_t, 6> tri = ceil ? std::array<int32_t, 6>{a, a + 1, a + 5, a + 5, a + 1, a + 6}
                                              : std::array<int32_t, 6>{a, a + 5, a + 1, a + 1, a + 5, a + 6};
      for (int32_t idx : tri) tris[at++] = idx;
    }
  };

  fillRows(0);
  for (int i = 1; i < n; ++i) {
    fillRows(i);
    fillSegment(i - 1);
  }

  // 4. Right end cap: copies of the last point's rows 2, 3, 4, the back
  // three moved to the back edge.
  const int e = rowCount * n;
  const int last = rowCount * (n - 1);
  const int copyOf[6] = {last + 2, last + 3, last + 4, last + 2, last + 3, last + 4};
  for (int k = 0; k < 6; ++k) {
    v[static_cast<size_t>(e + k)] = v[static_cast<size_t>(copyOf[k])];
    uv[static_cast<size_t>(e + k)] = uv[static_cast<size_t>(copyOf[k])];
  }
  for (int k = 3; k < 6; ++k) {
    v[static_cast<size_t>(e + k)].z = h;
    // Both edges of the cap have the same x, so without this shift they would share one texture
    // column and the picture would smear across the side.
    uv[static_cast<size_t>(e + k)].x += 0.25f;
  }
  // Two quads, upper and lower, between the front corners e to e + 2 and the moved ones e + 3 to e
  // + 5.
  const int32_t cap[12] = {e, e + 3, e + 1, e + 1, e + 3, e + 4, e + 1, e + 4, e + 2, e + 2, e + 4, e + 5};
  size_t at = static_cast<size_t>(18 * (n - 1));
  for (int32_t idx : cap) tris[at++] = idx;

  // 5. Mesh, renderer and filter.
  auto mesh = std::make_shared<Mesh>();
  mesh->name = gameObject().name();
  mesh->setVertices(v);
  mesh->setUV(0, uv);
  mesh->setTriangles(tris);
  // Normals are worked out from the triangles, so this comes after they are set.
  mesh->RecalculateNormals();
  UseMesh(std::move(mesh));
}

ENGINE_REGISTER_COMPONENT(TerrainScript)

}  // namespace cragway
