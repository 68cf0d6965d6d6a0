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
  const Vec3 position = t.position();  // read first: from a dirty node too
  Mat4 m = RefMatrix(t);
  EXPECT_TRUE(SameBits(position, Vec3{m.m[12], m.m[13], m.m[14]})) << t.gameObject().name();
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
      {"leaf position only", [&] { (void)l.position(); }},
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
      const Mat4 ref = RefMatrix(child->transform());
      EXPECT_TRUE(SameBits(child->transform().position(), Vec3{ref.m[12], ref.m[13], ref.m[14]})) << i << "," << j;
      EXPECT_TRUE(SameBits(child->transform().localToWorldMatrix(), RefMatrix(child->transform()))) << i << "," << j;
    }
  // Far from the origin the order of the sums shows in the last bits.
  root->transform().SetPositionAndRotation({1e8f, -1e8f, 3e7f}, Quat::Euler(10, 20, 30));
  root->transform().setLocalScale({1, 1, 1});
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
  int poses = 0;
  void OnTransformChange(Transform&, Change what) override { poses += what == Change::Pose; }
};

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
      n.setHasChanged(false);
      child->transform().setHasChanged(false);
      read(n);
      uint64_t nv = n.worldVersion(), cv = child->transform().worldVersion();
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
    ExpectMatchesReference(*b.GetChild(0), name);
  }
}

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
    change();  // root, mid and leaf dirty, nothing read since
    l.setHasChanged(false);
    mid->transform().setHasChanged(false);
    change();
    EXPECT_TRUE(l.hasChanged()) << name;
    l.setHasChanged(false);  // the mid stays cleared
    change();
    EXPECT_TRUE(l.hasChanged()) << name;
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
  uint64_t ov = Transform::observerVersion();
  leaf->transform().setObserver(&o);
  EXPECT_NE(Transform::observerVersion(), ov);
  EXPECT_TRUE(root->transform().HasObservedDescendant());
  EXPECT_TRUE(mid->transform().HasObservedDescendant());
  EXPECT_FALSE(leaf->transform().HasObservedDescendant());  // itself does not count
  leaf->transform().SetParent(&away->transform());
  EXPECT_FALSE(root->transform().HasObservedDescendant());
  EXPECT_TRUE(away->transform().HasObservedDescendant());
  leaf->transform().setObserver(nullptr);
  EXPECT_FALSE(away->transform().HasObservedDescendant());
}

}  // namespace
}  // namespace cragway::test
