// The cached world values of Transform (matrix, inverse, rotation, version)
// must follow every change of a node, its ancestors and its parent, whatever
// was read in between.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

using TransformCache = WorldTest;

// a * b one entry at a time: 0 + a(row,0) * b(0,c) + ... + a(row,3) * b(3,c).
Mat4 ScalarProduct(const Mat4& a, const Mat4& b) {
  // The order of the sums is part of the result. Float addition is not associative, so adding k =
  // 3 first could change the last bits, and starting from 0 turns a sum of nothing but -0.0
  // products into +0.0. The tests compare bits and would see either.
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

// The cofactor expansion entry by entry (scalar).
Mat4 ScalarInverse(const Mat4& matrix) {
  const float* a = matrix.m;
  // Each entry is a signed sum of six products of three elements, not yet divided by the
  // determinant. Regrouping or reordering the terms is equal on paper but rounds differently, so
  // the expressions must stay as they are while results are compared bit by bit.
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
  // Reuses four of the entries above as cofactors instead of expanding the determinant anew.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // A determinant this close to zero gives the default matrix, which is the identity: a scale of 0
  // on one axis ends here. A NaN determinant fails the comparison, goes on and spreads into the
  // result.
  if (std::fabs(det) < 1e-20f) return r;
  // One reciprocal and sixteen multiplications; dividing each entry by det could round to other
  // bits.
  float id = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * id;
  return r;
}

// World values computed from the local poses alone, without any cache.
Mat4 RefMatrix(const Transform& t) {
  // Recurses up to the root and multiplies on the way back, so a leaf gets (root * mid) * leaf.
  // The grouping matters: root * (mid * leaf) is the same transform but may differ in the last
  // bits.
  Mat4 local = Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
  return t.parent() ? ScalarProduct(RefMatrix(*t.parent()), local) : local;
}
// Grouped from the root down like RefMatrix, and for the same reason.
Quat RefRotation(const Transform& t) {
  return t.parent() ? RefRotation(*t.parent()) * t.localRotation() : t.localRotation();
}

// Stricter than == in one way and looser in another: 0.0 and -0.0 differ, while two NaNs with the
// same bits are equal. T must have no padding, as memcmp would compare that too.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Compares the cached values of one node with values worked out from the local poses. It checks
// that the caches are current, not the arithmetic of the inverse: that one is compared with Mat4's
// own inverse(), which has a test of its own below.
void ExpectMatchesReference(const Transform& t, const char* step) {
  SCOPED_TRACE(step);
  const Vec3 position = t.position();  // read first: from a dirty node too
  Mat4 m = RefMatrix(t);
  // Elements 12 to 14 hold the translation, so the position must be exactly that part of the
  // matrix.
  EXPECT_TRUE(SameBits(position, Vec3{m.m[12], m.m[13], m.m[14]})) << t.gameObject().name();
  EXPECT_TRUE(SameBits(t.localToWorldMatrix(), m)) << t.gameObject().name();
  EXPECT_TRUE(SameBits(t.worldToLocalMatrix(), m.inverse())) << t.gameObject().name();
  Quat q = t.rotation();
  Quat rq = RefRotation(t);
  EXPECT_TRUE(SameBits(q, rq)) << t.gameObject().name();
}

// Runs every read pattern with every change, 6 times 12 rounds, on a single tree that is not
// rebuilt in between. Each round starts from the poses the last one left. The final change puts
// mid back under root, so each pass begins with the same hierarchy.
TEST_F(TransformCache, WorldValuesFollowEveryChangeWhateverWasReadBefore) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::CreateChild(*root, "mid");
  GameObject* leaf = GameObject::CreateChild(*mid, "leaf");
  GameObject* other = GameObject::Create("other");
  Transform& r = root->transform();
  Transform& m = mid->transform();
  Transform& l = leaf->transform();
  r.setPosition({1, 2, 0});
  m.setLocalPosition({0.5f, -1, 0});
  m.setLocalEulerAngles({0, 0, 30});
  l.setLocalPosition({2, 0, 0});
  // Uneven and mirrored, so the leaf's matrix is more than a rotation and an offset.
  l.setLocalScale({2, -1, 1});
  other->transform().setPosition({-3, 4, 0});
  other->transform().setEulerAngles({0, 0, -45});

  // What gets read between the changes decides which caches are clean and
  // so which early-outs of the dirty walk are taken.
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"nothing", [] {}},
      {"leaf rotation only", [&] { (void)l.rotation(); }},
      {"leaf matrix only", [&] { (void)l.localToWorldMatrix(); }},
      {"mid inverse only", [&] { (void)m.worldToLocalMatrix(); }},
      {"root euler only", [&] { (void)r.eulerAngles(); }},
      {"leaf position only", [&] { (void)l.position(); }},
  };
  // Some entries set a fixed value. From the second pass on, the root already has the scale 1.5
  // when "root scales" runs, and the leaf's version must move all the same: a setter that returned
  // early on an equal value would fail here. The same goes for new parents that keep the world
  // pose.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"root moves", [&] { r.setPosition(r.position() + Vec3{0.25f, 0, 0}); }},
      {"root turns", [&] { r.setEulerAngles({0, 0, r.eulerAngles().z + 7}); }},
      {"root scales", [&] { r.setLocalScale({1.5f, 1.5f, 1}); }},
      {"mid turns in world", [&] { m.setRotation(Quat::Euler(0, 0, 200)); }},
      {"mid moves and turns", [&] { m.SetPositionAndRotation({3, 3, 0}, Quat::Euler(0, 0, 10)); }},
      {"leaf rotates", [&] { l.Rotate({0, 0, 15}); }},
      {"leaf translates", [&] { l.Translate({1, 0, 0}); }},
      {"mid goes under other", [&] { m.SetParent(&other->transform()); }},
      {"other turns", [&] { other->transform().setEulerAngles({0, 0, 90}); }},
      {"mid back under root, local pose kept", [&] { m.SetParent(&r, false); }},
      {"mid to the scene root", [&] { m.SetParent(nullptr); }},
      {"mid back under root", [&] { m.SetParent(&r); }},
  };
  for (const auto& [readName, read] : reads) {
    SCOPED_TRACE(readName);
    for (const auto& [changeName, change] : changes) {
      uint64_t before = l.worldVersion();
      // Runs before the first change and again between the two, so both changes meet the same mix
      // of clean and dirty caches. With "nothing", the second change meets nodes that the first
      // left dirty.
      read();
      change();
      read();
      change();  // a second change while the first is not read yet
      EXPECT_NE(l.worldVersion(), before) << changeName;
      // The leaf is checked first, while its ancestors may still be dirty. Starting at the root
      // would bring them up to date and hide a leaf that fails to do so.
      ExpectMatchesReference(l, changeName);
      ExpectMatchesReference(m, changeName);
      ExpectMatchesReference(r, changeName);
    }
  }
}

TEST_F(TransformCache, WorldVersionMovesOnlyForChangesThatReachTheNode) {
  GameObject* root = GameObject::Create("root");
  GameObject* child = GameObject::CreateChild(*root, "child");
  GameObject* sibling = GameObject::Create("sibling");
  Transform& c = child->transform();
  uint64_t v = c.worldVersion();
  // Reads and changes elsewhere leave it.
  (void)c.position();
  (void)c.rotation();
  (void)c.worldToLocalMatrix();
  (void)root->transform().position();
  // A root of its own, so its pose has no bearing on the child.
  sibling->transform().setPosition({5, 0, 0});
  EXPECT_EQ(c.worldVersion(), v);
  // Own change, an ancestor's change, a new parent: each moves it.
  c.setLocalPosition({1, 0, 0});
  // Each step is compared with the version just before it, not with the first one, so no step can
  // pass on the strength of an earlier move.
  uint64_t own = c.worldVersion();
  EXPECT_NE(own, v);
  root->transform().setLocalScale({2, 2, 2});
  uint64_t ancestor = c.worldVersion();
  EXPECT_NE(ancestor, own);
  // The world pose is kept by default, yet a new parent alone must move the version.
  c.SetParent(&sibling->transform());
  EXPECT_NE(c.worldVersion(), ancestor);
  // Versions are never reused by another transform.
  EXPECT_NE(sibling->transform().worldVersion(), c.worldVersion());
}

TEST_F(TransformCache, ChildMatrixIsTheSameProductBitForBit) {
  // Signed zeros and negative scales: the cached product must give exactly
  // what Mat4's own product gives (its bits feed the physics and culling).
  GameObject* root = GameObject::Create("root");
  GameObject* child = GameObject::CreateChild(*root, "child");
  const Vec3 positions[] = {{0, 0, 0}, {-0.0f, 0.0f, -0.0f}, {1e-30f, -3, 7}, {123.456f, -0.001f, 0}};
  const Vec3 scales[] = {{1, 1, 1}, {-1, 1, -0.0f}, {0, 2, 1}, {1e-20f, 1e20f, -3}};
  const Vec3 angles[] = {{0, 0, 0}, {0, 0, 180}, {0, 0, -90}, {10, 20, 30}};
  // The root takes position i and scale j while the child takes them the other way round, so all
  // 16 pairs occur on both levels. The root's angles shift along: i = 3 and j = 2 give index 5 % 4
  // = 1, the half turn.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      root->transform().setLocalPosition(positions[i]);
      root->transform().setLocalScale(scales[j]);
      root->transform().setLocalEulerAngles(angles[(i + j) % 4]);
      child->transform().setLocalPosition(positions[j]);
      child->transform().setLocalScale(scales[i]);
      child->transform().setLocalEulerAngles(angles[i]);
      const Mat4 ref = RefMatrix(child->transform());
      // The position is read before the matrix, while the node is still dirty from the setters.
      // After the matrix it would come from a node already brought up to date.
      EXPECT_TRUE(SameBits(child->transform().position(), Vec3{ref.m[12], ref.m[13], ref.m[14]})) << i << "," << j;
      EXPECT_TRUE(SameBits(child->transform().localToWorldMatrix(), RefMatrix(child->transform()))) << i << "," << j;
    }
  // Non-finite values spread through the product as they do entry by entry.
  const float inf = std::numeric_limits<float>::infinity();
  // Only positions change here. The root keeps the last round's scale of {1e-20f, 1e20f, -3} and
  // its turn of -90 degrees, so the non-finite values meet very small and very large factors.
  for (Vec3 p : {Vec3{inf, 0, 0}, Vec3{0, -inf, 1}, Vec3{std::nanf(""), 2, 3}}) {
    root->transform().setLocalPosition(p);
    child->transform().setLocalPosition({1, -0.0f, 2});
    EXPECT_TRUE(SameBits(child->transform().localToWorldMatrix(), RefMatrix(child->transform()))) << p.x << "," << p.y;
  }
  // Far from the origin the order of the sums shows in the last bits.
  root->transform().SetPositionAndRotation({1e8f, -1e8f, 3e7f}, Quat::Euler(10, 20, 30));
  // Undoes the extreme scale of the loops above, which would drown the small offsets below.
  root->transform().setLocalScale({1, 1, 1});
  // Near 1e8 neighbouring floats are 8 apart, so an offset such as 3 is lost or rounded up
  // depending on when the translation is added. A different order of sums therefore shows in the
  // bits.
  for (float k : {3.0f, 5.5f, -7.25f}) {
    child->transform().setLocalPosition({k, k, k});
    const Mat4 ref = RefMatrix(child->transform());
    EXPECT_TRUE(SameBits(child->transform().position(), Vec3{ref.m[12], ref.m[13], ref.m[14]})) << k;
  }
}

}  // namespace
}  // namespace cragway::test

namespace cragway::test {
namespace {

// Counts what an observed transform is told.
struct CountingObserver final : TransformObserver {
  // Adds 1 for a change of pose and 0 for any other kind, so other news does not disturb the
  // counts.
  int poses = 0;
  void OnTransformChange(Transform&, Change what) override { poses += what == Change::Pose; }
};

// Multiplies each of the 8 matrices by each of them, itself included. The 64 products cover both
// orders of every pair.
TEST(Mat4Product, SameBitsAsTheSumsEntryByEntry) {
  // Signed zeros, cancellation, magnitudes far apart and non-finite values:
  // every entry must be the sum of its four products in order, from 0.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  // Copies in storage order, so a list reads column by column and its last four values are the
  // fourth column. It must not hold more than 16 values, as the copy does not check.
  auto fill = [](std::initializer_list<float> v) {
    Mat4 m;
    std::copy(v.begin(), v.end(), m.m);
    return m;
  };
  const Mat4 cases[] = {
      Mat4::Identity(),
      fill({-0.0f, 0, -0.0f, 0, 0, -0.0f, 0, -0.0f, -0.0f, -0.0f, 0, 0, -1, -0.0f, 0, 1}),
      fill({1e30f, -1e30f, 1, 3, 1e-30f, 2, -2, 0, 7, -7, 1e8f, 1, -1e8f, 0.1f, 0.2f, 0.3f}),
      fill({inf, 0, 1, 0, 0, -inf, 0, 0, nan, 1, 2, 3, 0, 0, 0, 1}),
      Mat4::TRS({-3, 0, 2}, Quat::Euler(0, 0, 180), {-1, 1, -0.0f}),
      Mat4::TRS({1e8f, -1e8f, 3e7f}, Quat::Euler(10, 20, 30), {1, 2, 3}),
      Mat4::Perspective(60, 1.5f, 0.3f, 1000),
      Mat4::Ortho(-8, 8, -4.5f, 4.5f, 0.3f, 1000),
  };
  for (const Mat4& a : cases)
    for (const Mat4& b : cases) {
      const Mat4 got = a * b, want = ScalarProduct(a, b);
      // Which of two NaNs a sum gives is the compiler's choice (clang may
      // swap the operands), so there only NaN-ness must match.
      for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isnan(want.m[i]) ? std::isnan(got.m[i]) : SameBits(got.m[i], want.m[i]))
            << &a - cases << " x " << &b - cases << " entry " << i;
    }
}

// Holds normalized() to the bits of a plain division. A shortcut, such as leaving a quaternion
// alone when its squared length is exactly one, is fine only as long as no bit changes.
TEST(QuatNormalized, SameBitsAsDividingByTheLength) {
  // Unit quaternions from angles (many have a squared length of exactly
  // one), near-unit, long, tiny, signed zeros and non-finite values.
  auto reference = [](Quat q) {
    // Each part is divided by the length; multiplying by 1 / n instead could differ in the last
    // bit.
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Too short to have a direction: {1e-20f, 0, 0, 0} has a length near 1e-20 and becomes the
    // identity, as does all zeros. A NaN length fails the comparison and goes through the
    // divisions.
    if (n < 1e-12f) return Quat::Identity();
    return Quat{q.x / n, q.y / n, q.z / n, q.w / n};
  };
  std::vector<Quat> cases = {{0, 0, 0, 1},         {-0.0f, 0, -0.0f, -1}, {0, 0, 0, 0},       {1e-20f, 0, 0, 0},
                             {3, -4, 0, 0},        {1, 1, 1, 1},          {0, 0, 1.0000001f, 0},
                             {std::nanf(""), 0, 0, 1}, {std::numeric_limits<float>::infinity(), 0, 0, 1}};
  // Steps of 0.361 degrees from -720 to about 723.6, roughly two full turns either way. Every step
  // adds three quaternions.
  for (int i = 0; i < 4000; ++i) {
    const float a = -720.0f + 0.361f * static_cast<float>(i);
    cases.push_back(Quat::Euler(0, 0, a));
    cases.push_back(Quat::Euler(0.1f * a, -0.3f * a, a));
    const float c = std::cos(a * 0.0174533f);
    // Builds the half-angle sine and cosine from the cosine of the whole angle: at 90 degrees c is
    // about 0, and both parts are about 0.7071. The max keeps rounding from passing a negative
    // number to sqrt. Parts made this way are near unit length, but rounded differently from those
    // of Euler.
    cases.push_back({0, 0, std::sqrt(std::max(0.0f, 0.5f * (1.0f - c))), std::sqrt(std::max(0.0f, 0.5f * (1.0f + c)))});
  }
  for (const Quat& q : cases) EXPECT_TRUE(SameBits(q.normalized(), reference(q))) << q.x << " " << q.y << " " << q.z << " " << q.w;
}

// Holds inverse() to the bits of the expansion above, over ordinary poses, projections, a singular
// matrix, non-finite values and 50 generated matrices.
TEST(Mat4Inverse, SameBitsAsTheScalarCofactorExpansion) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  auto fill = [](std::initializer_list<float> v) {
    Mat4 m;
    std::copy(v.begin(), v.end(), m.m);
    return m;
  };
  std::vector<Mat4> cases = {
      Mat4::Identity(),
      Mat4::TRS({-3, 0, 2}, Quat::Euler(0, 0, 180), {-1, 1, 1}),
      Mat4::TRS({1e8f, -1e8f, 3e7f}, Quat::Euler(10, 20, 30), {1, 2, 3}),
      Mat4::TRS({-0.0f, 5, -10}, Quat::Euler(0, 0, 37.5f), {1, 1, 1}),
      Mat4::TRS({1, 2, 3}, Quat::Euler(0, 0, 0), {0, 1, 1}),  // singular: identity
      Mat4::Perspective(60, 1.5f, 0.3f, 1000),
      Mat4::Ortho(-8, 8, -4.5f, 4.5f, 0.3f, 1000),
      fill({-0.0f, 1, -0.0f, 0, 1, -0.0f, 0, -0.0f, -0.0f, -0.0f, 1, 0, -1, -0.0f, 0, 1}),
      fill({1e-30f, 2, 3, 4, 5, 6e10f, 7, 8, 9, 10, -11, 12, 13, 14, 15, 16}),
      fill({inf, 0, 1, 0, 0, -inf, 0, 0, nan, 1, 2, 3, 0, 0, 0, 1}),
  };
  // And general matrices with every entry different.
  uint32_t seed = 12345;
  for (int n = 0; n < 50; ++n) {
    Mat4 m;
    for (float& v : m.m) {
      // The seed is fixed and unsigned overflow wraps, so every run gets the same matrices and a
      // failing index can be reproduced.
      seed = seed * 1664525u + 1013904223u;
      // The shift leaves 24 bits, 0 to 16777215. Taking off 2^23 centres them around zero and
      // dividing by 2^20 gives values from -8 up to just below 8; a shifted seed of 0 gives -8. 24
      // bits fit a float exactly, so nothing is rounded.
      v = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / 1048576.0f;
    }
    cases.push_back(m);
  }
  // Where 0 * inf makes a NaN its sign bit depends on how the compiler laid
  // out the scalar code; there NaN only has to meet NaN.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Mat4 got = cases[i].inverse(), want = ScalarInverse(cases[i]);
    // An entry is skipped only if both sides are NaN. A NaN on one side alone still reaches the
    // comparison and fails it.
    for (int e = 0; e < 16; ++e)
      if (!(std::isnan(got.m[e]) && std::isnan(want.m[e]))) {
        EXPECT_TRUE(SameBits(got.m[e], want.m[e])) << i << " entry " << e;
      }
  }
}

TEST_F(TransformCache, LocalPositionAndRotationTogetherActAsTwoSets) {
  // One tree set with two setters, one with the joint setter, after the same
  // reads: the same values, flags, version moves and observer news.
  const std::vector<std::pair<const char*, std::function<void(Transform&)>>> reads = {
      {"nothing read", [](Transform&) {}},
      {"child matrix read", [](Transform& n) { (void)n.GetChild(0)->localToWorldMatrix(); }},
      {"node rotation read", [](Transform& n) { (void)n.rotation(); }},
  };
  const Vec3 p{1.5f, -0.0f, 2};
  const Quat q{0, 0, 0.6f, 0.8000001f};  // not quite unit: both normalise
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    // Index 0 belongs to the tree set with two setters, index 1 to the one set with the joint
    // setter.
    CountingObserver seen[2], seenChild[2];
    Transform* nodes[2];
    for (int k = 0; k < 2; ++k) {
      GameObject* root = GameObject::Create("root");
      root->transform().setLocalEulerAngles({0, 0, 30});
      GameObject* node = GameObject::CreateChild(*root, "node");
      GameObject* child = GameObject::CreateChild(*node, "child");
      child->transform().setLocalPosition({0, 1, 0});
      node->transform().setObserver(&seen[k]);
      child->transform().setObserver(&seenChild[k]);
      Transform& n = node->transform();
      (void)child->transform().localToWorldMatrix();  // all clean
      // Cleared after the matrix read, with both nodes clean, so a flag found set later can only
      // come from the setters under test.
      n.setHasChanged(false);
      child->transform().setHasChanged(false);
      read(n);
      uint64_t nv = n.worldVersion(), cv = child->transform().worldVersion();
      // Building the tree may already have told the observers something; the counts start here,
      // after the reads.
      seen[k].poses = seenChild[k].poses = 0;
      if (k == 0) {
        n.setLocalPosition(p);
        n.setLocalRotation(q);
      } else {
        n.SetLocalPositionAndRotation(p, q);
      }
      EXPECT_TRUE(n.hasChanged());
      EXPECT_TRUE(child->transform().hasChanged());
      EXPECT_NE(n.worldVersion(), nv);
      EXPECT_NE(child->transform().worldVersion(), cv);
      // At least one, as two separate setters may tell the observer once or twice. The exact count
      // is asked of the joint setter alone, after both trees are done.
      EXPECT_GE(seen[k].poses, 1);
      EXPECT_GE(seenChild[k].poses, 1);
      nodes[k] = &n;
    }
    EXPECT_EQ(seen[1].poses, 1);  // told once
    Transform& a = *nodes[0];
    Transform& b = *nodes[1];
    EXPECT_TRUE(SameBits(a.localPosition(), b.localPosition()));
    EXPECT_TRUE(SameBits(a.localRotation(), b.localRotation()));
    EXPECT_TRUE(SameBits(a.localToWorldMatrix(), b.localToWorldMatrix()));
    EXPECT_TRUE(SameBits(a.rotation(), b.rotation()));
    EXPECT_TRUE(SameBits(a.GetChild(0)->localToWorldMatrix(), b.GetChild(0)->localToWorldMatrix()));
    // Checking one tree against the reference is enough for the child's matrix, as the line above
    // has just shown both to have the same bits.
    ExpectMatchesReference(*b.GetChild(0), name);
  }
}

// A change marks the nodes below it, and a walk that stops at a node already dirty would miss a
// descendant whose flag was cleared since. The flag must come back although no world value was
// read in between.
TEST_F(TransformCache, ClearedFlagBelowADirtyNodeIsSetAgainByTheNextChange) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::CreateChild(*root, "mid");
  GameObject* leaf = GameObject::CreateChild(*mid, "leaf");
  Transform& l = leaf->transform();
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"root moves", [&] { root->transform().setLocalPosition(root->transform().localPosition() + Vec3{1, 0, 0}); }},
      {"mid turns", [&] { mid->transform().Rotate({0, 0, 5}); }},
      {"mid moves and turns", [&] { mid->transform().SetLocalPositionAndRotation({0, 2, 0}, Quat::Euler(0, 0, 9)); }},
  };
  for (const auto& [name, change] : changes) {
    // Leaves the whole chain unread, so the next change starts from nodes that are already dirty.
    change();  // root, mid and leaf dirty, nothing read since
    l.setHasChanged(false);
    mid->transform().setHasChanged(false);
    change();
    EXPECT_TRUE(l.hasChanged()) << name;
    l.setHasChanged(false);  // the mid stays cleared
    change();
    EXPECT_TRUE(l.hasChanged()) << name;
    // The first read of world values in the round: three changes have piled up, and all of them
    // must show in the result.
    ExpectMatchesReference(l, name);
  }
}

TEST_F(TransformCache, ObservedDescendantFollowsObserversAndHierarchy) {
  CountingObserver o;
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::CreateChild(*root, "mid");
  GameObject* leaf = GameObject::CreateChild(*mid, "leaf");
  GameObject* away = GameObject::Create("away");
  EXPECT_FALSE(root->transform().HasObservedDescendant());
  // A static counter and not one per transform: setting an observer on the leaf moves it.
  uint64_t ov = Transform::observerVersion();
  leaf->transform().setObserver(&o);
  EXPECT_NE(Transform::observerVersion(), ov);
  EXPECT_TRUE(root->transform().HasObservedDescendant());
  EXPECT_TRUE(mid->transform().HasObservedDescendant());
  EXPECT_FALSE(leaf->transform().HasObservedDescendant());  // itself does not count
  // The observer moves along with its node, so both the chain it left and the one it joins must
  // give new answers without setObserver being called again.
  leaf->transform().SetParent(&away->transform());
  EXPECT_FALSE(root->transform().HasObservedDescendant());
  EXPECT_TRUE(away->transform().HasObservedDescendant());
  // Null takes the observer away, and the ancestor's answer must follow even though the hierarchy
  // stays the same.
  leaf->transform().setObserver(nullptr);
  EXPECT_FALSE(away->transform().HasObservedDescendant());
}

}  // namespace
}  // namespace cragway::test
