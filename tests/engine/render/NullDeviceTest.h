// A world test without a GPU: the render pass runs its culling and
// visibility callbacks with no device installed (the one there is comes back
// after the test). Cameras and sprites made the same way for every test.
#pragma once

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {

class NullDeviceTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    saved_ = engine::RenderDevice::current();
    engine::RenderDevice::Install(nullptr);
  }
  void TearDown() override {
    WorldTest::TearDown();
    if (saved_) engine::RenderDevice::Install(saved_);
  }
  // An orthographic camera 10 units tall at `pos`.
  static engine::Camera* MakeCamera(engine::Vec3 pos, uint32_t mask = 0xffffffffu) {
    engine::GameObject* g = engine::GameObject::Create("Camera");
    g->transform().setPosition(pos);
    engine::Camera* c = g->AddComponent<engine::Camera>();
    c->orthographicSize = 5;
    c->cullingMask = mask;
    return c;
  }
  // A sprite over a whole w x h texture at 10 pixels per unit.
  static std::shared_ptr<engine::Sprite> SpriteOf(int w, int h, engine::Vec2 pivot = {0.5f, 0.5f}) {
    return engine::Sprite::Create(std::make_shared<engine::Texture2D>(w, h),
                                  {0, 0, static_cast<float>(w), static_cast<float>(h)}, pivot, 10);
  }

 private:
  engine::RenderDevice* saved_ = nullptr;
};

}  // namespace cragway::test
