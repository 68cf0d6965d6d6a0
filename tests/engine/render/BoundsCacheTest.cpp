// Renderers keep their world bounds between frames: the cached box must
// follow every change of the transform chain and of what is drawn, and the
// visibility worked out from it must be what the plain frustum test says.
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "tests/engine/render/NullDeviceTest.h"

using namespace engine;

namespace cragway::test {
namespace {

// Compares the stored bytes, so 0.0f and -0.0f count as different while a NaN equals a NaN of the
// same bit pattern. The == on floats says the opposite in both cases, and the tests below use both
// kinds of value.
bool SameBits(const Bounds& a, const Bounds& b) { return std::memcmp(&a, &b, sizeof(Bounds)) == 0; }

// The box as computed without any cache.
Bounds Uncached(const Transform& t, const Bounds* local) {
  // A null local box stands for a renderer with nothing to draw: the result is then a box of zero
  // extents at the transform's position, so rotation and scale play no part in it.
  return local ? local->Transformed(t.localToWorldMatrix()) : Bounds(t.position(), {});
}

struct WillRenderCounter final : Component {
  ENGINE_COMPONENT(WillRenderCounter)
  int calls = 0;
  void OnWillRenderObject() override { ++calls; }
};
ENGINE_REGISTER_COMPONENT(WillRenderCounter)

struct VisibilityCounter final : Component {
  ENGINE_COMPONENT(VisibilityCounter)
  int visible = 0, invisible = 0;
  void OnBecameVisible() override { ++visible; }
  void OnBecameInvisible() override { ++invisible; }
};
ENGINE_REGISTER_COMPONENT(VisibilityCounter)

using BoundsCache = NullDeviceTest;

TEST_F(BoundsCache, SpriteBoundsFollowTransformsAndSprites) {
  // The sprite hangs two levels down, root to mid to sprite, so that changes to the parent and the
  // grandparent can be tried without touching the sprite's own transform. other stays outside the
  // chain until mid is moved under it.
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::CreateChild(*root, "mid");
  GameObject* other = GameObject::Create("other");
  GameObject* go = GameObject::CreateChild(*mid, "sprite");
  auto* sr = go->AddComponent<SpriteRenderer>();
  std::shared_ptr<Sprite> a = SpriteOf(10, 20), b = SpriteOf(40, 10, {0, 1});
  sr->sprite = a;
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    (void)sr->bounds();  // twice: the second read comes from the cache
    Bounds got = sr->bounds();
    // The expected box is worked out anew from the transform and from whatever sprite the field
    // holds at this moment, null included, so the same check serves each step.
    EXPECT_TRUE(SameBits(got, Uncached(go->transform(), sr->sprite ? &sr->sprite->bounds() : nullptr)))
        << got.center.x << "," << got.center.y << " " << got.extents.x << "," << got.extents.y;
  };
  // The steps build on one another and must keep their order. "new parent moves" means something
  // only once mid hangs under other, and the in-place change of *b reaches the renderer only
  // because the step before assigned b. In that in-place step the field's pointer stays the same
  // while the box behind it changes, so comparing sprite pointers alone would not be enough to
  // notice it.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"own move", [&] { go->transform().setLocalPosition({1, 2, 0}); }},
      {"own turn", [&] { go->transform().setLocalEulerAngles({0, 0, 30}); }},
      {"own scale", [&] { go->transform().setLocalScale({2, -1, 1}); }},
      {"grandparent move", [&] { root->transform().setPosition({-4, 1, 0}); }},
      {"parent turn", [&] { mid->transform().setEulerAngles({0, 0, 75}); }},
      {"grandparent scale", [&] { root->transform().setLocalScale({0.5f, 3, 1}); }},
      {"new parent", [&] { mid->transform().SetParent(&other->transform(), false); }},
      {"new parent moves", [&] { other->transform().setPosition({9, 9, 0}); }},
      {"sprite field assigned", [&] { sr->sprite = b; }},
      {"same sprite object changed in place", [&] { *b = *SpriteOf(7, 3, {1, 0}); }},
      {"sprite removed", [&] { sr->sprite = nullptr; }},
      {"move without sprite", [&] { go->transform().setPosition({3, -3, 0}); }},
      {"sprite back", [&] { sr->sprite = a; }},
      {"flip fields", [&] { sr->flipX = true; sr->flipY = true; }},
  };
  // Fills the cache before the first change, so that even the first step has an old box that could
  // wrongly be kept.
  check("start");
  for (const auto& [name, change] : changes) {
    change();
    check(name);
  }
}

TEST_F(BoundsCache, MeshAndTextBoundsFollowTheirContents) {
  GameObject* go = GameObject::Create("mesh");
  auto* filter = go->AddComponent<MeshFilter>();
  auto* mr = go->AddComponent<MeshRenderer>();
  go->transform().setPosition({2, 0, 0});
  EXPECT_TRUE(SameBits(mr->bounds(), Uncached(go->transform(), nullptr)));  // no mesh yet
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  filter->setSharedMesh(mesh);
  EXPECT_TRUE(SameBits(mr->bounds(), Uncached(go->transform(), &mesh->bounds())));
  mesh->setVertices({{-5, 0, 0}, {1, 3, 0}, {0, 1, 2}});  // same mesh, new vertices
  EXPECT_TRUE(SameBits(mr->bounds(), Uncached(go->transform(), &mesh->bounds())));
  mesh->verticesMutable()[0] = {-9, -9, 0};
  // The write above goes straight into the vertex array and through no setter, so the mesh has to
  // be told before its bounds are read again.
  mesh->MarkVerticesChanged();
  EXPECT_TRUE(SameBits(mr->bounds(), Uncached(go->transform(), &mesh->bounds())));
  go->transform().setLocalEulerAngles({0, 0, 45});
  EXPECT_TRUE(SameBits(mr->bounds(), Uncached(go->transform(), &mesh->bounds())));

  GameObject* tg = GameObject::Create("text");
  auto* tm = tg->AddComponent<TextMesh>();
  tm->setText("a");
  Bounds one = tm->bounds();
  tm->setText("a much longer line");
  Bounds longer = tm->bounds();
  // Only the growth in width is checked here. The exact box is compared below with the one made
  // from the text's local bounds.
  EXPECT_GT(longer.extents.x, one.extents.x);
  // Kept in a variable because Uncached takes a pointer to the box.
  Bounds local = tm->localBounds();
  EXPECT_TRUE(SameBits(longer, Uncached(tg->transform(), &local)));
}

TEST_F(BoundsCache, VisibilityFollowsTheCachedBoundsAndTheParent) {
  MakeCamera({0, 0, -10});
  GameObject* carrier = GameObject::Create("carrier");
  carrier->transform().setPosition({50, 0, 0});
  GameObject* go = GameObject::CreateChild(*carrier, "balloon");
  auto* sr = go->AddComponent<SpriteRenderer>();
  sr->sprite = SpriteOf(10, 10);
  auto* seen = go->AddComponent<VisibilityCounter>();
  Frames(2);
  EXPECT_EQ(seen->visible, 0);
  // The sprite's own local position is untouched. Its world box changes only through the parent,
  // and the single frame that follows must already report it.
  carrier->transform().setPosition({0, 0, 0});  // only the parent moves
  Frames(1);
  EXPECT_EQ(seen->visible, 1);
  EXPECT_TRUE(sr->isVisible());
  // Out of view but a huge sprite assigned to the public field reaches back in.
  carrier->transform().setPosition({20, 0, 0});
  Frames(1);
  EXPECT_EQ(seen->invisible, 1);
  // Only the field is assigned and no transform moves, so the count can go from 1 to 2 only if
  // culling takes the new sprite's box into account.
  sr->sprite = SpriteOf(600, 10);
  Frames(1);
  EXPECT_EQ(seen->visible, 2);
}

TEST_F(BoundsCache, WillRenderListenersAddedOrRemovedLaterAreHeard) {
  MakeCamera({0, 0, -10});
  GameObject* go = GameObject::Create("sprite");
  go->AddComponent<SpriteRenderer>()->sprite = SpriteOf(10, 10);
  Frames(2);  // seen with nobody listening
  // The renderer has already been drawn with no listener on its object, so an answer of "nobody
  // listens" remembered from those frames would leave this count at 0.
  auto* counter = go->AddComponent<WillRenderCounter>();
  Frames(2);
  EXPECT_EQ(counter->calls, 2);
  auto* second = go->AddComponent<WillRenderCounter>();
  Frames(1);
  // One camera gives one call for each frame: 2 from the frames before plus 1 now. The second
  // listener has heard only this last frame.
  EXPECT_EQ(counter->calls, 3);
  EXPECT_EQ(second->calls, 1);
  // counter is not read again after this. The remaining listener must go from 1 to 3 over the next
  // two frames, unharmed by the removal of its neighbour.
  Object::Destroy(counter);
  Frames(2);
  EXPECT_EQ(second->calls, 3);
}

TEST_F(BoundsCache, CullingAgreesWithTheFrustumTestAtTheEdges) {
  // Boxes placed on, just inside and just outside the view edges (and the
  // clip planes) for a turned and a plain camera.
  for (float camAngle : {0.0f, 33.0f}) {
    SCOPED_TRACE(camAngle);
    Runtime::Reset();
    Camera* cam = MakeCamera({0.3f, -0.2f, -10});
    // The turn is about the viewing axis, so it tilts the side edges across the grid of sprites
    // but leaves the near and far planes where they were. The same z values therefore test the
    // clip planes for both angles.
    cam->transform().setEulerAngles({0, 0, camAngle});
    cam->farClipPlane = 20;
    std::vector<SpriteRenderer*> rs;
    auto sprite = SpriteOf(4, 2);
    const float xs[] = {-9.1f, -9.0f, -8.9f, -8.8f, 0, 8.8f, 9.2f, 9.3f};
    const float ys[] = {-5.4f, -5.3f, -5.2f, -4.9f, 0, 4.9f, 5.1f, 5.2f};
    // With the camera at z = -10 and a far plane of 20, the far plane lies at z = -10 + 20 = 10,
    // so the last three values fall just inside it, on it and just beyond it.
    const float zs[] = {-9.7f, -9.69f, 0, 9.99f, 10.0f, 10.01f};
    for (float x : xs)
      for (float y : ys)
        for (float z : zs) {
          GameObject* g = GameObject::Create("s");
          g->transform().setPosition({x, y, z});
          auto* r = g->AddComponent<SpriteRenderer>();
          r->sprite = sprite;
          rs.push_back(r);
        }
    Frames(1);
    Frustum f = Frustum::FromMatrix(cam->viewProjection());
    int seen = 0;
    for (SpriteRenderer* r : rs) {
      EXPECT_EQ(r->isVisible(), f.Intersects(r->bounds()));
      seen += r->isVisible();
    }
    // Both limits are needed because agreement alone would also hold if all 384 sprites were seen,
    // or none.
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, static_cast<int>(rs.size()));
  }
}

TEST(BoundsEncapsulate, ManyPointsGiveTheSameBitsAsOneByOne) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-50, 50);
  std::vector<Vec3> randomPoints;
  // The three axes differ widely in size: x reaches 50, y only 0.05 and z 500000. The braces also
  // fix the order of the draws, x before y before z.
  for (int i = 0; i < 200; ++i) randomPoints.push_back({u(rng), u(rng) * 1e-3f, u(rng) * 1e4f});
  struct Case {
    const char* name;
    Bounds start;
    std::vector<Vec3> points;
  };
  // Each case aims at a way two computations can differ in bits though not in plain comparison.
  // Zeros of either sign compare equal, so which one survives a min or max depends on operand
  // order, as does the outcome with NaN. Values such as 1e-40f lie below the smallest normal float
  // and would vanish if flushed to zero. "none" passes a count of 0, which must leave the starting
  // box as it was.
  const Case cases[] = {
      {"random", Bounds({1, 2, 3}, {}), randomPoints},
      {"signed zeros and repeats", Bounds({-0.0f, 0.0f, -0.0f}, {}),
       {{0.0f, -0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, {0, 0, 0}, {0, 0, 0}, {1e-40f, -1e-40f, 0}}},
      {"huge and tiny", Bounds({1e30f, -1e30f, 0}, {2, 2, 2}), {{-3e38f, 3e38f, 1e-38f}, {1e-45f, -1e-45f, 5}}},
      {"not finite", Bounds({0, 0, 0}, {1, 1, 1}), {{nan, 1, 2}, {inf, -inf, 0}, {3, nan, -inf}, {1, 1, 1}}},
      {"none", Bounds({4, 5, 6}, {1, 2, 3}), {}},
  };
  for (const Case& c : cases) {
    Bounds one = c.start, many = c.start;
    for (Vec3 p : c.points) one.Encapsulate(p);
    many.Encapsulate(c.points.data(), c.points.size());
    EXPECT_TRUE(SameBits(one, many)) << c.name;
  }
  // Points inside larger records, as particles keep them.
  struct Record {
    float before;
    Vec3 p;
    float after[3];
  };
  std::vector<Record> records;
  // The fields around each point hold NaN and infinities, so a step of the wrong size through the
  // records would bring them into the box.
  for (Vec3 p : randomPoints) records.push_back({nan, p, {inf, nan, -inf}});
  Bounds one({0, 0, 0}, {}), many = one;
  for (const Record& r : records) one.Encapsulate(r.p);
  // The pointer goes to the point inside the first record and the stride is the size of a whole
  // record in bytes. The call above without a stride reads points packed one after another.
  many.Encapsulate(&records[0].p, records.size(), sizeof(Record));
  EXPECT_TRUE(SameBits(one, many));
}

TEST(BoundsTransformed, SameBitsAsThePlainFormula) {
  // The box moved by a matrix, written out one row at a time.
  auto plain = [](const Bounds& b, const Mat4& m) {
    Bounds out;
    out.center = m.MultiplyPoint3x4(b.center);
    // Each new extent is the sum of the old ones weighted by the absolute values of a matrix row.
    // For a quarter turn about z, extents of 3, 0.5, 0 become 0 * 3 + 1 * 0.5 = 0.5 and 1 * 3 + 0
    // * 0.5 = 3, apart from rounding. The absolute value keeps a mirroring scale from making them
    // negative. The sums run x, then y, then z, and another order could round differently and fail
    // the bit comparison.
    for (int row = 0; row < 3; ++row)
      (&out.extents.x)[row] = std::fabs(m.at(row, 0)) * b.extents.x + std::fabs(m.at(row, 1)) * b.extents.y +
                              std::fabs(m.at(row, 2)) * b.extents.z;
    return out;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-100, 100);
  std::vector<Mat4> matrices = {
      Mat4(),
      Mat4::TRS({0, 0, 0}, Quat::Euler({0, 0, 90}), {-1, 1, 1}),
      Mat4::TRS({1e30f, -1e-30f, 0}, Quat::Euler({10, 20, 30}), {0, 3e-20f, 1e20f}),
  };
  // Angles reach 300 degrees and scales 5 either way, so many of these matrices mirror one or more
  // axes.
  for (int i = 0; i < 40; ++i)
    matrices.push_back(Mat4::TRS({u(rng), u(rng), u(rng)}, Quat::Euler({u(rng) * 3, u(rng) * 3, u(rng) * 3}),
                                 {u(rng) * 0.05f, u(rng) * 0.05f, u(rng) * 0.05f}));
  Mat4 odd;
  // Entry 10 is on the diagonal in either storage order, so a box with no depth gives infinity
  // times 0, which is NaN, in its z extent. Transformed must arrive at the same bits there too.
  odd.m[1] = -0.0f, odd.m[4] = nan, odd.m[10] = -inf, odd.m[14] = 3;
  matrices.push_back(odd);
  const Bounds boxes[] = {Bounds({0, 0, 0}, {}), Bounds({1.5f, -2.25f, 0}, {3, 0.5f, 0}),
                          Bounds({-0.0f, 7, -3}, {1e-3f, 2e3f, 4}), Bounds({u(rng), u(rng), u(rng)}, {u(rng), 1, 2})};
  for (size_t i = 0; i < matrices.size(); ++i)
    for (const Bounds& b : boxes) EXPECT_TRUE(SameBits(b.Transformed(matrices[i]), plain(b, matrices[i]))) << "matrix " << i;
}

TEST_F(BoundsCache, ViewProjectionFollowsEveryCameraInput) {
  GameObject* rig = GameObject::Create("rig");
  Camera* cam = MakeCamera({0, 0, -10});
  cam->transform().SetParent(&rig->transform());
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    (void)cam->viewProjection();  // twice: the second read comes from the cache
    Mat4 got = cam->viewProjection();
    // Multiplied afresh from the two matrices, projection on the left, to stand against the
    // combined matrix that the camera hands out.
    Mat4 want = cam->projectionMatrix() * cam->worldToCameraMatrix();
    EXPECT_EQ(std::memcmp(got.m, want.m, sizeof got.m), 0);
  };
  // The order lets each setting bear on the projection when it changes: the size while the camera
  // is orthographic, the field of view once it is perspective, and the aspect reset before the
  // rect, the screen and the target change. Each step keeps what the earlier ones set.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"move", [&] { cam->transform().setPosition({3, -2, -10}); }},
      {"turn", [&] { cam->transform().setEulerAngles({0, 0, 20}); }},
      {"parent moves", [&] { rig->transform().setPosition({-5, 1, 0}); }},
      {"parent turns", [&] { rig->transform().setEulerAngles({0, 10, 0}); }},
      {"size", [&] { cam->orthographicSize = 7.5f; }},
      {"near", [&] { cam->nearClipPlane = 1; }},
      {"far", [&] { cam->farClipPlane = 50; }},
      {"perspective", [&] { cam->orthographic = false; }},
      {"field of view", [&] { cam->fieldOfView = 35; }},
      {"aspect set", [&] { cam->setAspect(2.5f); }},
      {"aspect reset", [&] { cam->ResetAspect(); }},
      {"viewport rect", [&] { cam->rect = {0, 0, 0.5f, 1}; }},
      {"screen size", [&] { Screen::SetSize(800, 800); }},
      {"target texture", [&] { cam->targetTexture = std::make_shared<RenderTexture>(64, 16); }},
      {"back to orthographic", [&] { cam->orthographic = true; }},
  };
  // The screen size is not part of the camera, and a step below changes it. It is saved here so
  // that it can be put back at the end.
  const int w = Screen::width(), h = Screen::height();
  check("start");
  for (const auto& [name, change] : changes) {
    change();
    check(name);
  }
  Screen::SetSize(w, h);
  cam->targetTexture = nullptr;
  check("screen back");
}

TEST_F(BoundsCache, CullingFollowsCameraChangesBetweenFrames) {
  std::vector<SpriteRenderer*> rs;
  auto sprite = SpriteOf(10, 10);
  for (int x = -30; x <= 30; x += 3)
    for (int y = -12; y <= 12; y += 3) {
      GameObject* g = GameObject::Create("s");
      g->transform().setPosition({static_cast<float>(x), static_cast<float>(y), 0});
      auto* r = g->AddComponent<SpriteRenderer>();
      r->sprite = sprite;
      rs.push_back(r);
    }
  Camera* a = MakeCamera({0, 0, -10});
  Camera* b = MakeCamera({20, 0, -10});
  b->setEnabled(false);
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    Frames(1);
    std::vector<Frustum> fs;
    // The matrix is multiplied here instead of taken from viewProjection(), so the expected answer
    // does not lean on the cached one. No enabled test is made in this loop: it counts on
    // allCameras() leaving out cameras that are switched off, and with both off every sprite is
    // expected to be unseen.
    for (Camera* c : Camera::allCameras()) fs.push_back(Frustum::FromMatrix(c->projectionMatrix() * c->worldToCameraMatrix()));
    for (SpriteRenderer* r : rs) {
      bool want = false;
      for (const Frustum& f : fs) want = want || f.Intersects(r->bounds());
      EXPECT_EQ(r->isVisible(), want) << r->transform().position().x << "," << r->transform().position().y;
    }
  };
  // The steps share a and b by reference and run in order. The first camera is already off when it
  // is destroyed, its replacement starts enabled, and the later steps that name a act on that
  // replacement.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"move", [&] { a->transform().setPosition({4, 1, -10}); }},
      {"zoom out", [&] { a->orthographicSize = 9; }},
      {"narrower", [&] { a->setAspect(0.5f); }},
      {"second camera on", [&] { b->setEnabled(true); }},
      {"first camera off", [&] { a->setEnabled(false); }},
      {"first camera destroyed, another made", [&] {
         // The old camera goes at once, so a must be given the new one before anything uses it
         // again.
         Object::DestroyImmediate(&a->gameObject());
         a = MakeCamera({-15, -5, -10});
       }},
      {"second camera turned", [&] { b->transform().setEulerAngles({0, 0, 45}); }},
      {"all off", [&] {
         a->setEnabled(false);
         b->setEnabled(false);
       }},
      {"one back", [&] { a->setEnabled(true); }},
  };
  check("start");
  for (const auto& [name, change] : changes) {
    change();
    check(name);
  }
}

}  // namespace
}  // namespace cragway::test
