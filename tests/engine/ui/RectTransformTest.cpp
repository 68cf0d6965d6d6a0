#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/ui/UiScene.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

using engine::Vec2;

class RectTransformTest : public WorldTest {
 protected:
  void TearDown() override {
    engine::Screen::SetSize(1280, 720);
    WorldTest::TearDown();
  }
};

struct AnchorCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  // Screen corners (bottom-left, top-right) at 800x600 and at 1600x900.
  Vec2 small0, small1, large0, large1;
};

// The canvas scales a reference of 800x600 to the screen's width: scale 1
// at 800x600, scale 2 at 1600x900 (a canvas of 800x450 units).
const AnchorCase kAnchorCases[] = {
    {"centred box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100},
     {300, 250}, {500, 350}, {600, 350}, {1000, 550}},
    {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50},
     {690, 540}, {790, 590}, {1380, 780}, {1580, 880}},
    {"bottom bar stretched across", {0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {-40, 60},
     {20, 20}, {780, 80}, {40, 40}, {1560, 160}},
};

TEST_F(RectTransformTest, AnchoredRectsFollowTheScreenAtTwoResolutions) {
  engine::Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->gameObject().AddComponent<engine::CanvasScaler>();
  scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {800, 600};
  scaler->matchWidthOrHeight = 0;
  std::vector<engine::RectTransform*> rects;
  for (const AnchorCase& c : kAnchorCases) {
    auto* rt = MakeRect(canvas->gameObject(), c.name, {}, {});
    rt->setAnchorMin(c.anchorMin);
    rt->setAnchorMax(c.anchorMax);
    rt->setPivot(c.pivot);
    rt->setAnchoredPosition(c.anchoredPosition);
    rt->setSizeDelta(c.sizeDelta);
    rects.push_back(rt);
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) engine::Screen::SetSize(800, 600);
    else engine::Screen::SetSize(1600, 900);
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), pass == 0 ? 1.0f : 2.0f);
    for (size_t i = 0; i < rects.size(); ++i) {
      const AnchorCase& c = kAnchorCases[i];
      SCOPED_TRACE(std::string(c.name) + (pass == 0 ? " at 800x600" : " at 1600x900"));
      engine::Vec3 w[4];
      rects[i]->GetWorldCorners(w);
      Vec2 want0 = pass == 0 ? c.small0 : c.large0, want1 = pass == 0 ? c.small1 : c.large1;
      EXPECT_NEAR(w[0].x, want0.x, 1e-3f);
      EXPECT_NEAR(w[0].y, want0.y, 1e-3f);
      EXPECT_NEAR(w[2].x, want1.x, 1e-3f);
      EXPECT_NEAR(w[2].y, want1.y, 1e-3f);
    }
  }
}

TEST_F(RectTransformTest, MatchingHeightOrABlendScalesByTheHeightOrTheLogMean) {
  engine::CanvasScaler scaler;
  scaler.uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler.referenceResolution = {800, 600};
  scaler.matchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(scaler.ComputeScaleFactor(1600, 300), 0.5f);
  scaler.matchWidthOrHeight = 0.5f;
  EXPECT_NEAR(scaler.ComputeScaleFactor(1600, 300), 1.0f, 1e-5f);  // 2x and 0.5x meet at 1x
}

TEST_F(RectTransformTest, MovingTheTransformMovesTheAnchoredPosition) {
  engine::Canvas* canvas = MakeCanvas("Canvas");
  engine::Screen::SetSize(800, 600);
  Frames(1);
  auto* rt = MakeRect(canvas->gameObject(), "Box", {10, 20}, {50, 50});
  // Placed in world (screen) space, as code that positions markers does.
  rt->transform().setPosition({500, 400, 0});
  EXPECT_NEAR(rt->anchoredPosition().x, 100, 1e-3f);
  EXPECT_NEAR(rt->anchoredPosition().y, 100, 1e-3f);
  Frames(1);  // the UI pass keeps the move instead of snapping back
  EXPECT_NEAR(rt->transform().position().x, 500, 1e-3f);
  EXPECT_NEAR(rt->transform().position().y, 400, 1e-3f);
  // Reparenting keeps the world position, and the size stays with the anchors.
  auto* other = MakeRect(canvas->gameObject(), "Other", {-200, 0}, {300, 300});
  rt->transform().SetParent(&other->transform(), true);
  Frames(1);
  EXPECT_NEAR(rt->transform().position().x, 500, 1e-3f);
  EXPECT_NEAR(rt->anchoredPosition().x, 300, 1e-3f);
  EXPECT_EQ(rt->rect().width, 50);
}

}  // namespace
}  // namespace cragway::test
