#include "engine/render/Mesh.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/core/Log.h"
#include "engine/render/RenderDevice.h"

namespace engine {

// ---- Bounds ----

void Bounds::Encapsulate(const Bounds& b) {
  Encapsulate(b.min());
  Encapsulate(b.max());
}

void Bounds::Encapsulate(const Vec3* points, size_t count, size_t stride) {
  const auto* at = reinterpret_cast<const unsigned char*>(points);
#if defined(__SSE2__)
  // The scalar steps on x, y, z at once: min(mn, p) is "p < mn ? p : mn",
  // which MINPS gives with p first (the same for equal zeros and NaN).
  __m128 c = _mm_setr_ps(center.x, center.y, center.z, 0), e = _mm_setr_ps(extents.x, extents.y, extents.z, 0);
  const __m128 half = _mm_set1_ps(0.5f);
  for (size_t i = 0; i < count; ++i, at += stride) {
    Vec3 v;
    std::memcpy(&v, at, sizeof v);
    const __m128 p = _mm_setr_ps(v.x, v.y, v.z, 0);
    __m128 mn = _mm_min_ps(p, _mm_sub_ps(c, e));
    __m128 mx = _mm_max_ps(p, _mm_add_ps(c, e));
    c = _mm_mul_ps(_mm_add_ps(mn, mx), half);
    e = _mm_mul_ps(_mm_sub_ps(mx, mn), half);
  }
  alignas(16) float cs[4], es[4];
  _mm_store_ps(cs, c);
  _mm_store_ps(es, e);
  center = {cs[0], cs[1], cs[2]};
  extents = {es[0], es[1], es[2]};
#else
  for (size_t i = 0; i < count; ++i, at += stride) {
    Vec3 v;
    std::memcpy(&v, at, sizeof v);
    Encapsulate(v);
  }
#endif
}

bool Bounds::Contains(Vec3 p) const {
  Vec3 mn = min(), mx = max();
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::Intersects(const Bounds& b) const {
  Vec3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

Bounds Bounds::Transformed(const Mat4& m) const {
  // Centre moves with the matrix; the extents along each world axis are the
  // sum of the absolute matrix columns scaled by the local extents.
  Bounds out;
#if defined(__SSE2__)
  // The three rows at once, the same operations in the same order as the
  // scalar form below (columns are contiguous).
  const __m128 c0 = _mm_loadu_ps(m.m), c1 = _mm_loadu_ps(m.m + 4), c2 = _mm_loadu_ps(m.m + 8), c3 = _mm_loadu_ps(m.m + 12);
  const __m128 c = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(center.x)), _mm_mul_ps(c1, _mm_set1_ps(center.y))),
                                         _mm_mul_ps(c2, _mm_set1_ps(center.z))),
                              c3);
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(sign, c0), _mm_set1_ps(extents.x)),
                                         _mm_mul_ps(_mm_andnot_ps(sign, c1), _mm_set1_ps(extents.y))),
                              _mm_mul_ps(_mm_andnot_ps(sign, c2), _mm_set1_ps(extents.z)));
  alignas(16) float cs[4], es[4];
  _mm_store_ps(cs, c);
  _mm_store_ps(es, e);
  out.center = {cs[0], cs[1], cs[2]};
  out.extents = {es[0], es[1], es[2]};
#else
  out.center = m.MultiplyPoint3x4(center);
  for (int row = 0; row < 3; ++row) {
    float e = std::fabs(m.at(row, 0)) * extents.x + std::fabs(m.at(row, 1)) * extents.y + std::fabs(m.at(row, 2)) * extents.z;
    (&out.extents.x)[row] = e;
  }
#endif
  return out;
}

// ---- Mesh ----

Mesh::~Mesh() {
  if (gpu_.id && gpu_.generation == RenderDevice::generation())
    if (RenderDevice* d = RenderDevice::current()) d->ReleaseMesh(gpu_);
}

std::shared_ptr<Mesh> Mesh::Clone() const {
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
  for (int32_t i : tris)
    if (i < 0 || static_cast<size_t>(i) >= vertices_.size()) {
      Log::Error("Mesh " + name + ": triangle index " + std::to_string(i) + " out of range (" +
                 std::to_string(vertices_.size()) + " vertices)");
      return false;
    }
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
