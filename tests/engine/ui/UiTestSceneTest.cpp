#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "tests/engine/ui/UiScene.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

// The authored test screen loads from JSON and works headless: layout,
// clicks, scrolling and its pop-up animation.
class UiTestSceneTest : public WorldTest {
 protected:
  void TearDown() override {
    engine::Screen::SetSize(1280, 720);
    WorldTest::TearDown();
  }
};

TEST_F(UiTestSceneTest, AuthoredScreenLoadsAndResponds) {
  engine::Screen::SetSize(1280, 720);
  engine::LogCapture log;
  ASSERT_NE(engine::SceneManager::LoadSceneNow("UiTest"), nullptr);
  EXPECT_EQ(log.count(engine::LogLevel::Error), 0u);
  UiHarness ui;
  ui.Frames(30);
  engine::GameObject* dialog = engine::GameObject::Find("Dialog");
  ASSERT_NE(dialog, nullptr);
  // The pop-up animation has run to its end.
  EXPECT_EQ(dialog->GetComponent<engine::Animator>()->GetCurrentAnimatorStateInfo().name, "show");
  EXPECT_FLOAT_EQ(dialog->transform().localScale().x, 1);
  // The first selected button is selected, and the toggle flips on a click.
  auto* yes = engine::GameObject::Find("Yes");
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject(), yes);
  auto* sound = engine::GameObject::Find("Sound")->GetComponent<engine::Toggle>();
  EXPECT_TRUE(sound->isOn());
  ui.Click(sound->gameObject().FindChild("Box")->transform().gameObject());
  EXPECT_FALSE(sound->isOn());
  // The list's content was sized by its layout to more than the view, so it scrolls.
  auto* list = engine::GameObject::Find("List")->GetComponent<engine::ScrollRect>();
  EXPECT_GT(list->content->rect().height, 400);
  engine::Vec2 centre = UiHarness::ScreenCenterOf(list->gameObject());
  ui.Drag(centre, centre + engine::Vec2{0, 120}, 6);
  ui.Frames(40);
  EXPECT_GT(list->content->anchoredPosition().y, 20);
  EXPECT_NEAR(list->verticalNormalizedPosition(), 0, 0.05f);  // it rests at the bottom edge
}

}  // namespace
}  // namespace cragway::test
