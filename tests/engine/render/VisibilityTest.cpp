// Visibility callbacks from the cameras' view volumes, without a GPU.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/SpriteRenderer.h"
#include "tests/engine/render/NullDeviceTest.h"

using namespace engine;

namespace cragway::test {
namespace {

struct Watcher final : Component {
  ENGINE_COMPONENT(Watcher)
  int visible = 0, invisible = 0, willRender = 0;
  std::vector<Camera*> cameras;
  void OnBecameVisible() override { ++visible; }
  void OnBecameInvisible() override { ++invisible; }
  void OnWillRenderObject() override {
    ++willRender;
    cameras.push_back(Camera::current());
  }
};
ENGINE_REGISTER_COMPONENT(Watcher)

struct Destroyer final : Component {
  ENGINE_COMPONENT(Destroyer)
  void OnBecameVisible() override { Object::Destroy(&gameObject()); }
};
ENGINE_REGISTER_COMPONENT(Destroyer)

// Switches another object's renderer off when its own becomes visible.
struct Switcher final : Component {
  ENGINE_COMPONENT(Switcher)
  Renderer* target = nullptr;
  void OnBecameVisible() override {
    if (target) target->setEnabled(false);
  }
};
ENGINE_REGISTER_COMPONENT(Switcher)

// The null back end: these tests must behave the same without a GPU.
class VisibilityTest : public NullDeviceTest {
 protected:
  GameObject* MakeSprite(Vec3 pos) {
    GameObject* g = GameObject::Create("Sprite");
    g->transform().setPosition(pos);
    g->AddComponent<SpriteRenderer>()->sprite = SpriteOf(10, 10);
    return g;
  }
};

TEST_F(VisibilityTest, LeavingTheViewGivesOneInvisibleCall) {
  MakeCamera({0, 0, -10});
  GameObject* s = MakeSprite({0, 0, 0});
  auto* w = s->AddComponent<Watcher>();
  Frames(2);
  EXPECT_EQ(w->visible, 1);
  EXPECT_TRUE(s->GetComponent<SpriteRenderer>()->isVisible());
  s->transform().setPosition({50, 0, 0});
  Frames(3);
  EXPECT_EQ(w->invisible, 1);
  EXPECT_FALSE(s->GetComponent<SpriteRenderer>()->isVisible());
  s->transform().setPosition({0, 0, 0});
  Frames(1);
  EXPECT_EQ(w->visible, 2);
}

TEST_F(VisibilityTest, EachCameraThatSeesItAnnouncesItsDraw) {
  Camera* a = MakeCamera({0, 0, -10});
  Camera* b = MakeCamera({3, 0, -10});
  Camera* far = MakeCamera({100, 0, -10});
  a->depth = 1;
  b->depth = 0;
  GameObject* s = MakeSprite({1, 0, 0});
  auto* w = s->AddComponent<Watcher>();
  Frames(1);
  EXPECT_EQ(w->visible, 1);  // once, however many cameras see it
  ASSERT_EQ(w->willRender, 2);
  EXPECT_EQ(w->cameras[0], b);  // lower depth draws first
  EXPECT_EQ(w->cameras[1], a);
  (void)far;
  EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(VisibilityTest, CullingMaskHidesOtherLayers) {
  MakeCamera({0, 0, -10}, 1u << 5);
  GameObject* s = MakeSprite({0, 0, 0});
  auto* w = s->AddComponent<Watcher>();
  Frames(1);
  EXPECT_EQ(w->visible, 0);
  s->setLayer(5);
  Frames(1);
  EXPECT_EQ(w->visible, 1);
}

TEST_F(VisibilityTest, DisabledComponentsStillHearVisibility) {
  // A component that switches itself off while unseen must be told when it is seen again.
  MakeCamera({0, 0, -10});
  GameObject* s = MakeSprite({50, 0, 0});
  auto* w = s->AddComponent<Watcher>();
  w->setEnabled(false);
  Frames(1);
  s->transform().setPosition({0, 0, 0});
  Frames(1);
  EXPECT_EQ(w->visible, 1);
  EXPECT_EQ(w->willRender, 0);  // drawing notices go to enabled components only
}

TEST_F(VisibilityTest, RendererSwitchedOffWhileSeenBecomesInvisibleOnce) {
  MakeCamera({0, 0, -10});
  GameObject* s = MakeSprite({0, 0, 0});
  auto* w = s->AddComponent<Watcher>();
  Frames(1);
  s->GetComponent<SpriteRenderer>()->setEnabled(false);
  Frames(2);
  EXPECT_EQ(w->invisible, 1);
  s->GetComponent<SpriteRenderer>()->setEnabled(true);
  Frames(1);
  EXPECT_EQ(w->visible, 2);
}

TEST_F(VisibilityTest, DestroyingTheObjectInACallbackIsSafe) {
  MakeCamera({0, 0, -10});
  GameObject* s = MakeSprite({0, 0, 0});
  s->AddComponent<Destroyer>();
  Frames(3);
  EXPECT_EQ(GameObject::Find("Sprite"), nullptr);
}

TEST_F(VisibilityTest, ChangesFoundInAFrameAreSentEvenIfACallbackUndoesOne) {
  // Both come into view in the same frame; the first one's callback switches
  // the second one's renderer off. The second still hears that it became
  // visible in that frame, and that it became invisible in the next.
  MakeCamera({0, 0, -10});
  GameObject* first = MakeSprite({50, 0, 0});
  GameObject* second = MakeSprite({50, 1, 0});
  first->AddComponent<Switcher>()->target = second->GetComponent<SpriteRenderer>();
  auto* w = second->AddComponent<Watcher>();
  Frames(1);
  first->transform().setPosition({0, 0, 0});
  second->transform().setPosition({0, 1, 0});
  Frames(1);
  EXPECT_EQ(w->visible, 1);
  EXPECT_EQ(w->invisible, 0);
  EXPECT_FALSE(second->GetComponent<SpriteRenderer>()->isVisible());
  Frames(1);
  EXPECT_EQ(w->invisible, 1);
  Frames(2);
  EXPECT_EQ(w->visible, 1);
  EXPECT_EQ(w->invisible, 1);
}

}  // namespace
}  // namespace cragway::test
