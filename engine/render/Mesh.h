// Mesh: geometry built at run time. Vertices with up to four texture
// coordinate sets, colours and normals; one triangle list per sub-mesh (a
// renderer draws sub-mesh i with its material i).
//
// Setting vertices of the same count overwrites the storage in place (no
// reallocation), so meshes that move every frame (liquid surfaces) cost a
// copy and an upload, nothing more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

class Mesh {
 public:
  Mesh() = default;
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  // A copy of the geometry (not of the GPU buffers).
  std::shared_ptr<Mesh> Clone() const;

  std::string name;

  const std::vector<Vec3>& vertices() const { return vertices_; }
  // Replaces the vertices; storage is reused when the count is unchanged.
  // Bounds are recalculated.
  void setVertices(const std::vector<Vec3>& v);
  // Direct access for in-place edits; call MarkVerticesChanged after.
  std::vector<Vec3>& verticesMutable() { return vertices_; }
  void MarkVerticesChanged();

  // Texture coordinates of set 0..3; an empty set or one of the vertex count.
  const std::vector<Vec2>& uv(int set = 0) const { return uv_[Clamp(set)]; }
  void setUV(int set, const std::vector<Vec2>& uv);
  const std::vector<Color>& colors() const { return colors_; }
  void setColors(const std::vector<Color>& c);
  const std::vector<Vec3>& normals() const { return normals_; }
  void setNormals(const std::vector<Vec3>& n);

  int subMeshCount() const { return static_cast<int>(submeshes_.size()); }
  void setSubMeshCount(int n);
  // Triangle list of sub-mesh 0 (replacing all sub-meshes with one).
  void setTriangles(const std::vector<int32_t>& tris) { setSubMeshCount(1); setTriangles(tris, 0); }
  // Indices out of range are rejected (logged; the sub-mesh is left unchanged).
  bool setTriangles(const std::vector<int32_t>& tris, int submesh);
  const std::vector<int32_t>& triangles(int submesh = 0) const;
  // Every sub-mesh's indices, concatenated.
  std::vector<int32_t> allTriangles() const;

  // Area-weighted vertex normals from the triangles.
  void RecalculateNormals();
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  void Clear();

  // ---- used by the render device ----
  uint64_t version() const { return version_; }
  detail::GpuHandle& gpu() const { return gpu_; }
  // True when only positions/normals changed since the last upload (the index
  // buffer can stay).
  uint64_t indexVersion() const { return indexVersion_; }

 private:
  static int Clamp(int set) { return set < 0 ? 0 : set > 3 ? 3 : set; }
  std::vector<Vec3> vertices_, normals_;
  std::vector<Vec2> uv_[4];
  std::vector<Color> colors_;
  std::vector<std::vector<int32_t>> submeshes_;
  Bounds bounds_;
  uint64_t version_ = 1, indexVersion_ = 1;
  mutable detail::GpuHandle gpu_;
};

}  // namespace engine
