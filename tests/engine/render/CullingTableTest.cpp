// The culling pass keeps each renderer's layer and world box in a table of
// its own and reads a sprite renderer again only when told that something it
// depends on changed (its transform chain, its parent, its layer, its
// sprite). A seeded run of random changes checks after every frame that
// visibility and callbacks are what a plain test of every renderer gives.
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "tests/engine/render/NullDeviceTest.h"

using namespace engine;

namespace cragway::test {
namespace {

struct CallCounter final : Component {
  ENGINE_COMPONENT(CallCounter)
  int visible = 0, invisible = 0, willRender = 0;
  void OnBecameVisible() override { ++visible; }
  void OnBecameInvisible() override { ++invisible; }
  void OnWillRenderObject() override { ++willRender; }
};
ENGINE_REGISTER_COMPONENT(CallCounter)

class CullingTable : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    small_ = SpriteOf(10, 10);
    wide_ = SpriteOf(400, 10);
  }
  SpriteRenderer* MakeSprite(GameObject* parent, Vec3 at) {
    GameObject* g = parent ? GameObject::CreateChild(*parent, "s") : GameObject::Create("s");
    g->transform().setLocalPosition(at);
    auto* r = g->AddComponent<SpriteRenderer>();
    r->sprite = small_;
    g->AddComponent<CallCounter>();
    return r;
  }
  // Seen by some enabled camera, from the box worked out without any cache.
  static bool SeenNow(const Renderer& r, const std::vector<Camera*>& cams) {
    const Transform& t = r.transform();
    const auto* sr = dynamic_cast<const SpriteRenderer*>(&r);
    Bounds b = sr ? (sr->sprite ? sr->sprite->bounds().Transformed(t.localToWorldMatrix()) : Bounds(t.position(), {}))
                  : r.bounds();
    for (Camera* c : cams)
      if (c->isActiveAndEnabled() && (c->cullingMask & (1u << r.gameObject().layer())) &&
          Frustum::FromMatrix(c->viewProjection()).Intersects(b))
        return true;
    return false;
  }
  std::shared_ptr<Sprite> small_, wide_;
};

// What the callbacks of one renderer's object must have counted.
struct Expected {
  Renderer* r;
  CallCounter* counter;
  bool visible = false;
  int onVisible = 0, onInvisible = 0, willRender = 0;
};

TEST_F(CullingTable, RandomChangesGiveThePlainTestsVisibilityAndCallbacks) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Runtime::Reset();
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    auto coord = [&](float range) { return std::uniform_real_distribution<float>(-range, range)(rng); };
    std::vector<Camera*> cams{MakeCamera({0, 0, -10}, 0xffffffffu), MakeCamera({3, 0, -10}, 1u << 3)};
    cams[1]->setEnabled(false);

    std::vector<Expected> model;
    auto add = [&](GameObject* parent) {
      SpriteRenderer* r = MakeSprite(parent, {coord(12), coord(8), coord(2)});
      model.push_back({r, r->GetComponent<CallCounter>()});
    };
    // A small forest: roots with children and grandchildren, and one text
    // renderer (read every frame) among the sprites.
    for (int i = 0; i < 6; ++i) add(nullptr);
    for (int i = 0; i < 24; ++i) add(&model[pick(model.size())].r->gameObject());
    {
      GameObject* g = GameObject::Create("label");
      auto* text = g->AddComponent<TextMesh>();
      text->setText("label");
      model.push_back({text, g->AddComponent<CallCounter>()});
    }

    for (int frame = 0; frame < 240; ++frame) {
      const int changes = static_cast<int>(pick(5));
      for (int k = 0; k < changes; ++k) {
        Expected& e = model[pick(model.size())];
        GameObject& go = e.r->gameObject();
        Transform& t = go.transform();
        auto* sr = dynamic_cast<SpriteRenderer*>(e.r);
        switch (pick(15)) {
          case 0: t.setLocalPosition({coord(12), coord(8), coord(2)}); break;
          case 1: t.setLocalEulerAngles({0, 0, coord(180)}); break;
          case 2: t.setLocalScale({1 + coord(0.9f), 1 + coord(0.9f), 1}); break;
          case 3:
          case 4: {
            Transform* to = pick(4) == 0 ? nullptr : &model[pick(model.size())].r->transform();
            t.SetParent(to, pick(2) == 0);  // refused when it would make a cycle
            break;
          }
          case 5: go.setLayer(pick(2) ? 3 : 0); break;
          case 6: go.setLayerRecursively(pick(2) ? 3 : 5); break;
          case 7:
            if (sr) sr->sprite = pick(3) == 0 ? nullptr : (pick(2) ? wide_ : small_);
            break;
          case 8:
          case 9: {
            // Switched off while seen: one invisible call at the next render.
            bool wasIn = e.r->isActiveAndEnabled();
            if (pick(2)) e.r->setEnabled(!e.r->enabled());
            else go.SetActive(!go.activeSelf());
            for (Expected& o : model)
              if (wasIn || &o == &e)
                if (o.visible && !o.r->isActiveAndEnabled()) {
                  o.visible = false;
                  ++o.onInvisible;
                }
            break;
          }
          case 10: (void)t.localToWorldMatrix(); break;  // leaves this chain clean
          case 11: t.setHasChanged(false); break;        // as the physics layer does
          case 12: (void)t.position(); break;
          case 13: cams[pick(2)]->transform().setPosition({coord(6), coord(4), -10}); break;
          case 14: cams[1]->setEnabled(!cams[1]->enabled()); break;
        }
      }
      if (pick(20) == 0) add(pick(2) ? nullptr : &model[pick(model.size())].r->gameObject());
      Frames(1);
      for (Expected& e : model) {
        const bool seen = e.r->isActiveAndEnabled() && SeenNow(*e.r, cams);
        if (seen != e.visible) ++(seen ? e.onVisible : e.onInvisible);
        e.visible = seen;
        if (seen) e.willRender += static_cast<int>(std::count_if(cams.begin(), cams.end(), [&](Camera* c) {
          return c->isActiveAndEnabled() && SeenNow(*e.r, {c}) && e.counter->isActiveAndEnabled();
        }));
        ASSERT_EQ(e.r->isVisible(), seen) << "frame " << frame;
        ASSERT_EQ(e.counter->visible, e.onVisible) << "frame " << frame;
        ASSERT_EQ(e.counter->invisible, e.onInvisible) << "frame " << frame;
        ASSERT_EQ(e.counter->willRender, e.willRender) << "frame " << frame;
      }
    }
  }
}

// The steps one at a time, each on a renderer that has been seen and left
// alone for some frames (so that nothing of it is being read again anyway).
TEST_F(CullingTable, EachInputOfAStillRendererIsNoticed) {
  struct Case {
    const char* name;
    std::function<void(SpriteRenderer& r, GameObject& parent, GameObject& grand)> change;
    bool seenAfter;
    Vec3 start{};  // of the renderer, under its parent
  };
  auto wide = wide_;
  const Case cases[] = {
      {"own move", [](SpriteRenderer& r, GameObject&, GameObject&) { r.transform().setLocalPosition({0, 30, 0}); }, false},
      {"parent move", [](SpriteRenderer&, GameObject& p, GameObject&) { p.transform().setLocalPosition({0, 30, 0}); }, false},
      {"grandparent move after the chain was read",
       [](SpriteRenderer& r, GameObject&, GameObject& g) {
         (void)r.transform().position();
         g.transform().setLocalScale({40, 40, 1});
         g.transform().setLocalPosition({0, 30, 0});
       },
       false},
      {"second move of a dirty parent",
       [](SpriteRenderer&, GameObject& p, GameObject&) {
         p.transform().setLocalPosition({0, 1, 0});
         p.transform().setLocalPosition({0, 30, 0});
       },
       false},
      {"reparented to a far object, world pose kept",
       [](SpriteRenderer& r, GameObject&, GameObject&) {
         GameObject* far = GameObject::Create("far");
         far->transform().setPosition({0, 30, 0});
         r.transform().SetParent(&far->transform(), false);
       },
       false},
      {"layer", [](SpriteRenderer& r, GameObject&, GameObject&) { r.gameObject().setLayer(4); }, false},
      {"layer from above", [](SpriteRenderer&, GameObject&, GameObject& g) { g.setLayerRecursively(4); }, false},
      // Its box reaches over the top edge; the bare point below it does not.
      {"sprite dropped", [](SpriteRenderer& r, GameObject&, GameObject&) { r.sprite.reset(); }, false, {0, 5.3f, 0}},
      {"sprite widened", [wide](SpriteRenderer& r, GameObject&, GameObject&) { r.sprite = wide; }, true, {15, 0, 0}},
      {"sprite set through its field codec",
       [wide](SpriteRenderer& r, GameObject&, GameObject&) {
         CloneContext ctx;
         SpriteField other(r);
         other = wide;
         CodecOf<SpriteField>().copy(&r.sprite, &other, ctx);
       },
       true, {15, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    Camera* cam = MakeCamera({0, 0, -10}, ~(1u << 4));
    GameObject* grand = GameObject::Create("grand");
    GameObject* parent = GameObject::CreateChild(*grand, "parent");
    SpriteRenderer* r = MakeSprite(parent, c.start);
    Frames(3);
    const bool seenBefore = r->isVisible();
    ASSERT_EQ(seenBefore, SeenNow(*r, {cam}));
    ASSERT_NE(seenBefore, c.seenAfter);
    c.change(*r, *parent, *grand);
    Frames(1);
    EXPECT_EQ(r->isVisible(), c.seenAfter);
    auto* counter = r->GetComponent<CallCounter>();
    EXPECT_EQ(counter->visible, 1);
    EXPECT_EQ(counter->invisible, seenBefore ? 1 : 0);
  }
}

// A still box keeps its last answer until the one camera has moved far
// enough to change it. Each way of moving the camera, from steps far below
// a box's size (the answer must flip on the very frame a plain test flips
// it) to jumps, turns, zooms and a new mask, against the plain test.
TEST_F(CullingTable, AStillBoxIsAnsweredAsAPlainTestWouldWhileTheCameraMoves) {
  struct Case {
    const char* name;
    bool perspective;
    std::function<void(Camera& cam, int frame)> move;
    bool alongEdge = false;  // the boxes lined up in steps of 1e-4 over the view's right edge
    bool boxesCreep = false;  // each box moves by 2e-5 a frame (out, then back)
  };
  const Case cases[] = {
      {"slow pan", false, [](Camera& c, int f) { c.transform().setPosition({0.05f * static_cast<float>(f), 0, -10}); }},
      {"creep over an edge and back", false,
       [](Camera& c, int f) {
         const float x = 1.0f + 2e-5f * static_cast<float>(f < 150 ? f : 300 - f);
         c.transform().setPosition({x, 0.5f, -10});
       },
       true},
      {"boxes creep over the edge and back, the camera still", false,
       [](Camera& c, int) { c.transform().setPosition({1.0f, 0.5f, -10}); }, true, true},
      {"jumps", false, [](Camera& c, int f) { c.transform().setPosition({(f % 7) * 3.0f - 9, (f % 5) * 1.5f - 3, -10}); }},
      {"turn", false, [](Camera& c, int f) { c.transform().setEulerAngles({0, 0, 0.4f * static_cast<float>(f)}); }},
      {"zoom", false, [](Camera& c, int f) { c.orthographicSize = 2 + 0.03f * static_cast<float>(f); }},
      {"mask", false, [](Camera& c, int f) { c.cullingMask = (f / 20) % 2 ? ~(1u << 3) : 0xffffffffu; }},
      {"perspective pan and dolly", true,
       [](Camera& c, int f) {
         const float t = static_cast<float>(f);
         c.transform().setPosition({0.04f * t, 0.01f * t, -10 + 0.02f * t});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    std::mt19937 rng(7);
    auto coord = [&](float range) { return std::uniform_real_distribution<float>(-range, range)(rng); };
    Camera* cam = MakeCamera({0, 0, -10});
    cam->orthographic = !c.perspective;
    c.move(*cam, 0);
    // The right plane n.x x + w = 0 (the view is not turned here).
    const Vec4 right = Frustum::FromMatrix(cam->viewProjection()).planes[1];
    std::vector<SpriteRenderer*> boxes;
    for (int i = 0; i < 80; ++i) {
      const Vec3 at = c.alongEdge ? Vec3{-right.w / right.x + 0.5f + 1e-4f * static_cast<float>(i - 20), coord(3), 0}
                                  : Vec3{coord(16), coord(9), coord(3)};
      SpriteRenderer* r = MakeSprite(nullptr, at);
      if (i % 3 == 0 && !c.alongEdge) r->sprite = wide_;
      if (i % 4 == 0 && !c.alongEdge) r->gameObject().setLayer(3);
      boxes.push_back(r);
    }
    std::vector<int> flips(boxes.size(), 0);
    std::vector<bool> was(boxes.size(), false);
    int changed = 0;
    for (int frame = 0; frame < 300; ++frame) {
      c.move(*cam, frame);
      if (c.boxesCreep)
        for (SpriteRenderer* r : boxes) {
          const Vec3 p = r->transform().position();
          r->transform().setPosition({p.x + (frame < 150 ? -2e-5f : 2e-5f), p.y, p.z});
        }
      Frames(1);
      for (size_t i = 0; i < boxes.size(); ++i) {
        const bool seen = SeenNow(*boxes[i], {cam});
        ASSERT_EQ(boxes[i]->isVisible(), seen) << "frame " << frame << ", box " << i;
        if (seen != was[i]) {
          ++flips[i];
          if (frame > 0) ++changed;
        }
        was[i] = seen;
        auto* counter = boxes[i]->GetComponent<CallCounter>();
        ASSERT_EQ(counter->visible + counter->invisible, flips[i]) << "frame " << frame << ", box " << i;
      }
    }
    EXPECT_GT(changed, 0);  // the motion did take boxes in and out of view
  }
}

// Renderers switched on and off, added and destroyed by the callbacks of
// the pass itself keep the table in step with the renderers.
struct Spawner final : Component {
  ENGINE_COMPONENT(Spawner)
  std::shared_ptr<Sprite> sprite;
  std::vector<Renderer*>* made = nullptr;
  void OnBecameVisible() override {
    GameObject* g = GameObject::Create("spawned");
    g->transform().setPosition({100, 0, 0});  // out of view until moved in
    auto* r = g->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    made->push_back(r);
  }
  void OnBecameInvisible() override {
    if (!made->empty()) {
      Object::Destroy(&made->front()->gameObject());
      made->erase(made->begin());
    }
  }
};
ENGINE_REGISTER_COMPONENT(Spawner)

TEST_F(CullingTable, RenderersAddedAndRemovedByCallbacksKeepTheirSlots) {
  Camera* cam = MakeCamera({0, 0, -10}, 0xffffffffu);
  std::vector<Renderer*> made;
  std::vector<SpriteRenderer*> blinkers;
  for (int i = 0; i < 4; ++i) {
    SpriteRenderer* r = MakeSprite(nullptr, {static_cast<float>(i), 0, 0});
    auto* s = r->gameObject().AddComponent<Spawner>();
    s->sprite = small_;
    s->made = &made;
    blinkers.push_back(r);
  }
  for (int frame = 0; frame < 12; ++frame) {
    // Blinkers go out and in by turns; what they spawned is then moved into view.
    for (size_t i = 0; i < blinkers.size(); ++i)
      blinkers[i]->transform().setPosition({static_cast<float>(i), (frame + static_cast<int>(i)) % 3 == 0 ? 50.0f : 0.0f, 0});
    for (Renderer* r : made) r->transform().setPosition({1, 1, 0});
    Frames(1);
    for (SpriteRenderer* b : blinkers) EXPECT_EQ(b->isVisible(), SeenNow(*b, {cam}));
  }
  Frames(1);
  for (Renderer* r : made) EXPECT_EQ(r->isVisible(), SeenNow(*r, {cam}));
  EXPECT_EQ(RenderWorld::Get().rendererCount(), blinkers.size() + made.size());
}

}  // namespace
}  // namespace cragway::test
