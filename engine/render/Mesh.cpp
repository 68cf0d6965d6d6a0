/*
 * Keeps geometry on the CPU and tells the render device what has changed through two counters.
 * Setters and recalculated normals raise version_; indexVersion_ rises as well when triangles are
 * set, sub-meshes are resized, the vertex count changes or the mesh is cleared. Triangles are
 * checked against the vertices present at that moment, so vertices have to be set first.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/Log.h"
#include "engine/render/RenderDevice.h"

namespace engine {

// ---- Mesh ----

Mesh::~Mesh() {
  // A handle made under an earlier device generation no longer belongs to the current device, so
  // it is dropped without a release.
  if (gpu_.id && gpu_.generation == RenderDevice::generation())
    if (RenderDevice* d = RenderDevice::current()) d->ReleaseMesh(gpu_);
}

std::shared_ptr<Mesh> Mesh::Clone() const {
  // The counters and gpu_ keep their defaults, so the copy starts without GPU buffers of its own.
  auto m = std::make_shared<Mesh>();
  m->name = name;
  m->vertices_ = vertices_;
  m->normals_ = normals_;
  for (int i = 0; i < 4; ++i) m->uv_[i] = uv_[i];
  m->colors_ = colors_;
  m->submeshes_ = submeshes_;
  m->bounds_ = bounds_;
  return m;
}

void Mesh::setVertices(const std::vector<Vec3>& v) {
  // An equal count leaves indexVersion_ alone, which lets the device keep its index buffer.
  if (v.size() == vertices_.size()) {
    std::copy(v.begin(), v.end(), vertices_.begin());
  } else {
    vertices_ = v;
    ++indexVersion_;
  }
  RecalculateBounds();
  ++version_;
}

void Mesh::MarkVerticesChanged() {
  RecalculateBounds();
  ++version_;
}

void Mesh::setUV(int set, const std::vector<Vec2>& uv) {
  // An out-of-range set is clamped, not rejected: -1 writes set 0 and 7 writes set 3.
  auto& dst = uv_[Clamp(set)];
  if (uv.size() == dst.size()) std::copy(uv.begin(), uv.end(), dst.begin());
  else dst = uv;
  ++version_;
}

void Mesh::setColors(const std::vector<Color>& c) {
  if (c.size() == colors_.size()) std::copy(c.begin(), c.end(), colors_.begin());
  else colors_ = c;
  ++version_;
}

void Mesh::setNormals(const std::vector<Vec3>& n) {
  if (n.size() == normals_.size()) std::copy(n.begin(), n.end(), normals_.begin());
  else normals_ = n;
  ++version_;
}

void Mesh::setSubMeshCount(int n) {
  // Remaining sub-meshes keep their triangles and added ones start empty; a negative count acts as
  // 0.
  submeshes_.resize(static_cast<size_t>(std::max(n, 0)));
  ++indexVersion_;
  ++version_;
}

bool Mesh::setTriangles(const std::vector<int32_t>& tris, int submesh) {
  if (submesh < 0) return false;
  if (tris.size() % 3 != 0) {
    Log::Error("Mesh " + name + ": triangle list length " + std::to_string(tris.size()) + " is not a multiple of 3");
    return false;
  }
  // The whole list is checked before anything is stored, so a bad index cannot leave a
  // half-written sub-mesh.
  for (int32_t i : tris)
    if (i < 0 || static_cast<size_t>(i) >= vertices_.size()) {
      Log::Error("Mesh " + name + ": triangle index " + std::to_string(i) + " out of range (" +
                 std::to_string(vertices_.size()) + " vertices)");
      return false;
    }
  // Writing past the end fills the gap with empty sub-meshes: with one present, setting sub-mesh 3
  // makes four.
  if (static_cast<size_t>(submesh) >= submeshes_.size()) submeshes_.resize(static_cast<size_t>(submesh) + 1);
  submeshes_[static_cast<size_t>(submesh)] = tris;
  ++indexVersion_;
  ++version_;
  return true;
}

const std::vector<int32_t>& Mesh::triangles(int submesh) const {
  static const std::vector<int32_t> kEmpty;
  if (submesh < 0 || static_cast<size_t>(submesh) >= submeshes_.size()) return kEmpty;
  return submeshes_[static_cast<size_t>(submesh)];
}

std::vector<int32_t> Mesh::allTriangles() const {
  std::vector<int32_t> out;
  for (const auto& s : submeshes_) out.insert(out.end(), s.begin(), s.end());
  return out;
}

void Mesh::RecalculateNormals() {
  normals_.assign(vertices_.size(), Vec3{});
  for (const auto& s : submeshes_)
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
      auto a = static_cast<size_t>(s[i]), b = static_cast<size_t>(s[i + 1]), c = static_cast<size_t>(s[i + 2]);
      // Clockwise triangles seen from the front in a left-handed world face
      // the viewer (-z) with this cross product order.
      Vec3 n = Vec3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
      // The cross product is as long as twice the triangle's area, so adding it unnormalised gives
      // larger triangles more weight.
      normals_[a] += n;
      normals_[b] += n;
      normals_[c] += n;
    }
  for (auto& n : normals_) n = n.normalized();
  ++version_;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  // Starting from a vertex, not from zero, keeps the origin out of the box: x values 5 and 7 give
  // a minimum of 5.
  Vec3 mn = vertices_[0], mx = vertices_[0];
  for (const Vec3& v : vertices_) {
    mn = {std::min(mn.x, v.x), std::min(mn.y, v.y), std::min(mn.z, v.z)};
    mx = {std::max(mx.x, v.x), std::max(mx.y, v.y), std::max(mx.z, v.z)};
  }
  bounds_.SetMinMax(mn, mx);
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  for (auto& u : uv_) u.clear();
  colors_.clear();
  submeshes_.clear();
  bounds_ = {};
  ++indexVersion_;
  ++version_;
}

}  // namespace engine
