// The menu as drawn: a control's picture answers the pointer (brighter under
// it, darker while pressed) and the keys (lit and framed with the focus).

#include <gtest/gtest.h>

#include <memory>

#include "core/GameManager.h"
#include "core/Utility.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Window.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/EventSystem.h"
#include "menus/MenuScript.h"
#include "tests/engine/render/GlTestSupport.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;

class MenuPictureTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
    engine::Window::instance()->SetSize(kW, kH);
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    harness.reset();
    GlTest::TearDown();
    engine::PlayerPrefs::DeleteAll();
  }

  // The mean colour of an object's rectangle on screen, 0..255 per channel.
  engine::Vec3 MeanOver(const GameObject& go) {
    auto px = ReadScreen();
    auto* rt = go.GetComponent<engine::RectTransform>();
    engine::Vec3 c[4];
    rt->GetWorldCorners(c);
    const engine::Vec2 a = engine::RectTransformUtility::WorldToScreenPoint(nullptr, c[0]);
    const engine::Vec2 b = engine::RectTransformUtility::WorldToScreenPoint(nullptr, c[2]);
    engine::Vec3 sum;
    int n = 0;
    for (int y = static_cast<int>(a.y) + 2; y < static_cast<int>(b.y) - 2; ++y)
      for (int x = static_cast<int>(a.x) + 2; x < static_cast<int>(b.x) - 2; ++x) {
        engine::Color p = px->GetPixel(x, y);
        sum = sum + engine::Vec3{p.r, p.g, p.b} * 255.0f;
        ++n;
      }
    return n ? sum / static_cast<float>(n) : sum;
  }
  static float Brightness(engine::Vec3 v) { return (v.x + v.y + v.z) / 3; }

  static constexpr int kW = 640, kH = 360;
  std::unique_ptr<UiHarness> harness;
};

TEST_F(MenuPictureTest, ButtonsAnswerHoverPressAndFocusInTheirPicture) {
  GameManager::setBestScores({{"forest01", PlayerData::Score(1, true, 300, 30)},
                              {"forest02", PlayerData::Score(0.3f, false, 90, 9)}});
  engine::SceneManager::LoadSceneNow("Main");
  harness->input().MovePointer({5, 5});  // in a corner, over nothing
  harness->Frames(10);
  GameObject* root = GameObject::Find("Menu Canvas");
  ASSERT_NE(root, nullptr);
  GameObject* a = root->FindChild("World Panel/Pager/Worlds/World forest/Levels/Level forest01");
  GameObject* b = root->FindChild("World Panel/Pager/Worlds/World forest/Levels/Level forest02");
  ASSERT_TRUE(a && b);
  auto* es = engine::EventSystem::current();
  // Whichever of the two lacks the keys' focus is the one the mouse tries.
  GameObject* focused = es->currentSelectedGameObject();
  ASSERT_TRUE(focused == a || focused == b);
  GameObject* other = focused == a ? b : a;

  const float normal = Brightness(MeanOver(*other));
  const engine::Vec2 at = UiHarness::ScreenCenterOf(*other);
  harness->input().MovePointer(at);
  harness->Frames(10);
  const float hovered = Brightness(MeanOver(*other));
  EXPECT_GT(hovered, normal + 8) << "under the pointer the button is drawn brighter";

  harness->input().PointerDown(at);
  harness->Frames(10);
  const float pressed = Brightness(MeanOver(*other));
  EXPECT_LT(pressed, normal - 8) << "pressed it is drawn darker";
  // Dragged off before the release: no click. The press gave the control the
  // keys' focus (it goes on from there), which its picture keeps showing.
  harness->input().MovePointer({5, 5});
  harness->Frames(2);
  harness->input().PointerUp({5, 5});
  harness->Frames(10);
  ASSERT_EQ(es->currentSelectedGameObject(), other);
  const float lit = Brightness(MeanOver(*other));
  EXPECT_GT(lit, normal + 3) << "the focus is visible";
  EXPECT_LT(lit, hovered) << "and differs from the pointer's highlight";
  const float unfocused = Brightness(MeanOver(*focused));

  // The keys move the focus back: lit there, the other button normal again.
  harness->PressKey(other == b ? engine::KeyCode::LeftArrow : engine::KeyCode::RightArrow);
  harness->Frames(10);
  ASSERT_EQ(es->currentSelectedGameObject(), focused);
  EXPECT_GT(Brightness(MeanOver(*focused)), unfocused + 3) << "the focus moved there with the keys";
  EXPECT_NEAR(Brightness(MeanOver(*other)), normal, 3) << "and left the other button";
}

}  // namespace
}  // namespace cragway::test
