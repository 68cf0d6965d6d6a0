#include "engine/core/Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  Vec3 a = axis.normalized();
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat Quat::Euler(Vec3 d) {
  // Applied to a vector: first z, then x, then y.
  Quat qx = AngleAxis(d.x, {1, 0, 0});
  Quat qy = AngleAxis(d.y, {0, 1, 0});
  Quat qz = AngleAxis(d.z, {0, 0, 1});
  return qy * qx * qz;
}

Quat Quat::normalized() const {
  const float d = x * x + y * y + z * z + w * w;
  // A length of exactly one divides by one: the same bits without the
  // square root and the divisions (most quaternions set per step are unit).
  if (d == 1.0f) return *this;
  float n = std::sqrt(d);
  if (n < 1e-12f) return Identity();
  return {x / n, y / n, z / n, w / n};
}

static float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of R = Ry * Rx * Rz. Row 2 of R gives x: m21 = -sin(x).
  Quat q = normalized();
  float sinx = 2.0f * (q.w * q.x - q.y * q.z);
  sinx = std::clamp(sinx, -1.0f, 1.0f);
  float ex, ey, ez;
  if (std::fabs(sinx) > 0.99999f) {
    // Gimbal lock: fold z into y.
    ex = std::asin(sinx);
    ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    ez = 0;
  } else {
    ex = std::asin(sinx);
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Mat4 Mat4::TRS(Vec3 t, Quat q, Vec3 s) {
  Mat4 r;
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r.m[0] = (1 - 2 * (yy + zz)) * s.x;
  r.m[1] = (2 * (xy + wz)) * s.x;
  r.m[2] = (2 * (xz - wy)) * s.x;
  r.m[3] = 0;
  r.m[4] = (2 * (xy - wz)) * s.y;
  r.m[5] = (1 - 2 * (xx + zz)) * s.y;
  r.m[6] = (2 * (yz + wx)) * s.y;
  r.m[7] = 0;
  r.m[8] = (2 * (xz + wy)) * s.z;
  r.m[9] = (2 * (yz - wx)) * s.z;
  r.m[10] = (1 - 2 * (xx + yy)) * s.z;
  r.m[11] = 0;
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  r.m[15] = 1;
  return r;
}

Mat4 Mat4::Ortho(float l, float r, float b, float t, float n, float f) {
  Mat4 o;
  o.m[0] = 2 / (r - l);
  o.m[5] = 2 / (t - b);
  o.m[10] = -2 / (f - n);
  o.m[12] = -(r + l) / (r - l);
  o.m[13] = -(t + b) / (t - b);
  o.m[14] = -(f + n) / (f - n);
  return o;
}

Mat4 Mat4::Perspective(float fov, float aspect, float n, float f) {
  Mat4 p;
  float c = 1.0f / std::tan(fov * kDeg2Rad * 0.5f);
  p.m[0] = c / aspect;
  p.m[5] = c;
  p.m[10] = -(f + n) / (f - n);
  p.m[11] = -1;
  p.m[14] = -2 * f * n / (f - n);
  p.m[15] = 0;
  return p;
}

// Each entry is 0 + a(row,0) * o(0,c) + ... + a(row,3) * o(3,c), summed in
// that order; with SSE2 the four rows of a column at once (the same
// operations on each entry, so the same bits).
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
#if defined(__SSE2__)
  const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
  for (int c = 0; c < 4; ++c) {
    const float* b = o.m + c * 4;
    __m128 s = _mm_setzero_ps();
    s = _mm_add_ps(s, _mm_mul_ps(c0, _mm_set1_ps(b[0])));
    s = _mm_add_ps(s, _mm_mul_ps(c1, _mm_set1_ps(b[1])));
    s = _mm_add_ps(s, _mm_mul_ps(c2, _mm_set1_ps(b[2])));
    s = _mm_add_ps(s, _mm_mul_ps(c3, _mm_set1_ps(b[3])));
    _mm_storeu_ps(r.m + c * 4, s);
  }
#else
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
      r.at(row, c) = s;
    }
#endif
  return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
          m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
          m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
  Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
  float w = r.w != 0 ? r.w : 1.0f;
  return {r.x / w, r.y / w, r.z / w};
}

Vec3 Mat4::MultiplyPoint3x4(Vec3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 Mat4::MultiplyVector(Vec3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

#if defined(__SSE2__)
namespace {
// Rows p = (1, 0, 0, 0), q = (2, 2, 1, 1), r = (3, 3, 3, 2) of a column, the
// factors of four cofactors at once.
inline __m128 RowsP(__m128 c) { return _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 1)); }
inline __m128 RowsQ(__m128 c) { return _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 2, 2)); }
inline __m128 RowsR(__m128 c) { return _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 3, 3, 3)); }
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// Four entries of the cofactor expansion below, from columns x, y, z (in that
// order in every product): t1 - t2 - t3 + t4 + t5 - t6 on the lanes of
// `plus`, -t1 + t2 + t3 - t4 - t5 + t6 (the first factor negated) on the
// others, with t1 = xp yq zr, t2 = xp yr zq, t3 = yp xq zr, t4 = yp xr zq,
// t5 = zp xq yr, t6 = zp xr yq: the scalar expressions lane by lane.
__m128 Cofactors(__m128 x, __m128 y, __m128 z, __m128 plus) {
  const __m128 xp = RowsP(x), xq = RowsQ(x), xr = RowsR(x);
  const __m128 yp = RowsP(y), yq = RowsQ(y), yr = RowsR(y);
  const __m128 zp = RowsP(z), zq = RowsQ(z), zr = RowsR(z);
  const __m128 sign = _mm_andnot_ps(plus, _mm_set1_ps(-0.0f));
  __m128 s = _mm_mul_ps(_mm_mul_ps(_mm_xor_ps(xp, sign), yq), zr);
  auto step = [&](__m128 t, bool subtractOnPlus) {
    const __m128 sum = _mm_add_ps(s, t), diff = _mm_sub_ps(s, t);
    s = subtractOnPlus ? Select(plus, diff, sum) : Select(plus, sum, diff);
  };
  step(_mm_mul_ps(_mm_mul_ps(xp, yr), zq), true);
  step(_mm_mul_ps(_mm_mul_ps(yp, xq), zr), true);
  step(_mm_mul_ps(_mm_mul_ps(yp, xr), zq), false);
  step(_mm_mul_ps(_mm_mul_ps(zp, xq), yr), false);
  step(_mm_mul_ps(_mm_mul_ps(zp, xr), yq), true);
  return s;
}
}  // namespace
#endif

Mat4 Mat4::inverse() const {
#if defined(__SSE2__)
  // The cofactor expansion written out below, four entries at a time with
  // the same operations in the same order (so the same bits).
  {
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
    const __m128 plusEven = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
    const __m128 plusOdd = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
    __m128 r0 = Cofactors(c1, c2, c3, plusEven);  // inv[0], inv[4], inv[8], inv[12]
    __m128 r1 = Cofactors(c0, c2, c3, plusOdd);   // inv[1], inv[5], inv[9], inv[13]
    __m128 r2 = Cofactors(c0, c1, c3, plusEven);  // inv[2], inv[6], inv[10], inv[14]
    __m128 r3 = Cofactors(c0, c1, c2, plusOdd);   // inv[3], inv[7], inv[11], inv[15]
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    // Columns now; inv[0], inv[4], inv[8], inv[12] lead them.
    const float det = m[0] * _mm_cvtss_f32(r0) + m[1] * _mm_cvtss_f32(r1) + m[2] * _mm_cvtss_f32(r2) +
                      m[3] * _mm_cvtss_f32(r3);
    Mat4 r;
    if (std::fabs(det) < 1e-20f) return r;
    const __m128 id = _mm_set1_ps(1.0f / det);
    _mm_storeu_ps(r.m, _mm_mul_ps(r0, id));
    _mm_storeu_ps(r.m + 4, _mm_mul_ps(r1, id));
    _mm_storeu_ps(r.m + 8, _mm_mul_ps(r2, id));
    _mm_storeu_ps(r.m + 12, _mm_mul_ps(r3, id));
    return r;
  }
#endif
  // Cofactor expansion (general 4x4).
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  if (std::fabs(det) < 1e-20f) return r;
  float id = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * id;
  return r;
}

}  // namespace engine
