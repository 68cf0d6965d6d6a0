#include "engine/core/Bounds.h"

#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace engine {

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

}  // namespace engine
