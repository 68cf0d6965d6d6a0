// The start-up screen starts the advertising service once the loading scene
// is up, with the game identifier of the settings, once per run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/MonetizationManager.h"
#include "core/Intro.h"
#include "core/SceneLoader.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/storage/PlayerPrefs.h"
#include "tests/support/ScriptedAdvertising.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

class AdvertisingStartTest : public WorldTest {
 protected:
  void TearDown() override {
    WorldTest::TearDown();
    engine::PlayerPrefs::DeleteAll();
  }
};

TEST_F(AdvertisingStartTest, StartUpInitializesTheServiceOnceTheLoadingSceneIsUp) {
  auto ads = std::make_shared<ScriptedAdvertising>();
  MonetizationManager::SetService(ads);
  engine::SceneManager::LoadSceneNow("Intro");
  ASSERT_NE(engine::GameObject::FindObjectOfType<Intro>(), nullptr);
  EXPECT_TRUE(ads->initialized.empty());  // not before the loading scene
  bool loaderUp = false;  // when the service started
  for (int i = 0; i < 400 && ads->initialized.empty(); ++i) {
    Frames(1);
    loaderUp = SceneLoader::Find() != nullptr;
  }
  EXPECT_TRUE(loaderUp) << "the loading scene is up when the service starts";
  EXPECT_EQ(ads->initialized, std::vector<std::string>{"cragway-desktop"});
  Frames(120);  // on to the first scene: no second start
  EXPECT_EQ(ads->initialized.size(), 1u);
}

}  // namespace
}  // namespace cragway::test
