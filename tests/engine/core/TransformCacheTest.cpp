// The cached world values of Transform (matrix, inverse, rotation, version)
// must follow every change of a node, its ancestors and its parent, whatever
// was read in between.
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

using TransformCache = WorldTest;

// World values computed from the local poses alone, without any cache.
Mat4 RefMatrix(const Transform& t) {
  Mat4 local = Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
  return t.parent() ? RefMatrix(*t.parent()) * local : local;
}
Quat RefRotation(const Transform& t) {
  return t.parent() ? RefRotation(*t.parent()) * t.localRotation() : t.localRotation();
}

template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void ExpectMatchesReference(const Transform& t, const char* step) {
  SCOPED_TRACE(step);
  Mat4 m = RefMatrix(t);
  EXPECT_TRUE(SameBits(t.localToWorldMatrix(), m)) << t.gameObject().name();
  EXPECT_TRUE(SameBits(t.worldToLocalMatrix(), m.inverse())) << t.gameObject().name();
  Quat q = t.rotation();
  Quat rq = RefRotation(t);
  EXPECT_TRUE(SameBits(q, rq)) << t.gameObject().name();
}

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
  };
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
      read();
      change();
      read();
      change();  // a second change while the first is not read yet
      EXPECT_NE(l.worldVersion(), before) << changeName;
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
  sibling->transform().setPosition({5, 0, 0});
  EXPECT_EQ(c.worldVersion(), v);
  // Own change, an ancestor's change, a new parent: each moves it.
  c.setLocalPosition({1, 0, 0});
  uint64_t own = c.worldVersion();
  EXPECT_NE(own, v);
  root->transform().setLocalScale({2, 2, 2});
  uint64_t ancestor = c.worldVersion();
  EXPECT_NE(ancestor, own);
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
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      root->transform().setLocalPosition(positions[i]);
      root->transform().setLocalScale(scales[j]);
      root->transform().setLocalEulerAngles(angles[(i + j) % 4]);
      child->transform().setLocalPosition(positions[j]);
      child->transform().setLocalScale(scales[i]);
      child->transform().setLocalEulerAngles(angles[i]);
      EXPECT_TRUE(SameBits(child->transform().localToWorldMatrix(), RefMatrix(child->transform()))) << i << "," << j;
    }
}

}  // namespace
}  // namespace cragway::test
