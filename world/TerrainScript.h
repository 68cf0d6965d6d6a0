#pragma once

// Ground pieces of a level. A TerrainScript turns its authored surface
// polyline into a render mesh (top surface, front face, right end cap) and
// a one-way edge collider on the terrain layer; with `ceiling` set it builds
// the same piece mirrored vertically, solid from below. DockScript (beside
// it) builds thin structures of constant thickness from the same data.
//
// Coordinates are the piece's own: x right, y up, z away from the viewer;
// the visible face lies at z = -halfWidth. Triangles wind clockwise as seen
// from their visible side.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/physics2d/PhysicsMaterial2D.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace cragway {

// The data shared by terrain and dock pieces.
class TerrainPiece : public engine::Component {
  ENGINE_COMPONENT(TerrainPiece)

  static constexpr int kTerrainLayer = 10;

  engine::PhysicsMaterial2DRef material;                      // the collider's friction and bounce
  std::vector<std::shared_ptr<engine::Material>> materials;  // the renderer's materials
  float width = 2.15f;         // depth of the strip along z
  float upperEdge = 0.9f;      // texture v at the front edge of the top and the top of the front face
  float lowerEdge = 0.1f;      // texture v at the bottom of the upper front band
  engine::Vec2 textureScale{1, 1};  // x: u per unit of x; y: height scale of the upper front band
  float surfaceOffset = 0.02f;  // the drawn surface lies this much above the collider line
  bool ceiling = false;
  std::vector<engine::Vec2> points{{-3, -1}, {3, -1}};  // surface, left to right
  engine::Rect bounds;  // x: left end; x + width: right end; y: base line of the body

  // Authoring data (curve handles of the level tool); not read at run time.
  std::vector<engine::Vec3> controlVertices{{-3, -1, 0}, {3, -1, 0}};
  std::vector<engine::Vec3> tangentVertices{{-2, -1, 0}, {2, -1, 0}};
  float minHeight = 1;
  float minSideHeight = 0;
  bool preview = false;

  // ---- computed by Setup ----
  float halfWidth = 0;
  float sideHeight = 0;
  int32_t ceilingInt = 0;

  // Builds the piece (mesh, and the collider as the kind decides).
  virtual void Setup(bool createCollider) = 0;

  void Reflect(engine::Fields& f) override;
  // A piece on the default layer moves to the terrain layer.
  void Awake() override;

 protected:
  TerrainPiece() = default;
  // halfWidth, sideHeight, ceilingInt, and the surface offset turned for a
  // ceiling (written back to surfaceOffset).
  void ComputeShape();
  // Gives the piece a renderer with `materials` and a filter with the mesh.
  void UseMesh(std::shared_ptr<engine::Mesh> mesh);
  // Merges neighbouring surface points closer than the physics engine's
  // linear slop; false (logged, and the scene marked as not whole) when no
  // point is left to build from.
  bool CheckPoints(const char* kind);

 private:
  // The offset as authored: a repeated set-up turns it from this, never
  // from an already turned value.
  float authoredSurfaceOffset_ = 0;
  bool shapeComputed_ = false;
};

class TerrainScript final : public TerrainPiece {
  ENGINE_COMPONENT(TerrainScript)

  static constexpr int rowCount = 5;     // vertices per surface point
  static constexpr int topRowCount = 2;  // of which the top surface uses the first two

  void Setup(bool createCollider) override;
  void Start() override;
};

}  // namespace cragway
