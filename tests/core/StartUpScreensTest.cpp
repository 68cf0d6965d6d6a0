// The start-up screen's progress bar and the scene loader's cover, and the
// language asked from the operating system.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/AppHelper.h"
#include "core/Intro.h"
#include "core/SceneLoader.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

class StartUpScreens : public WorldTest {};

TEST_F(StartUpScreens, ProgressBarGrowsThroughItsFourQuarters) {
  engine::SceneManager::LoadSceneNow("Intro");
  auto* intro = engine::GameObject::FindObjectOfType<Intro>();
  ASSERT_NE(intro, nullptr);
  ASSERT_TRUE(intro->progressBarTransform);
  // Measured from the bar as laid out: 600 x 16.
  EXPECT_FLOAT_EQ(intro->progressBarMinWidth, 16);
  EXPECT_FLOAT_EQ(intro->progressBarWidthDelta, 584);
  // The online client (without a service in tests) fills its quarter once
  // its start is over; a new player's sign-in is over once the game manager
  // is ready (on its first frame).
  float last = intro->Progress();
  EXPECT_LT(last, 1.0f);
  // The bar only grows, from its height to its full width, the height kept.
  float width = intro->progressBarMinWidth;
  float fullest = 0;
  for (int i = 0; i < 300; ++i) {
    Frames(1);
    Intro* still = engine::GameObject::FindObjectOfType<Intro>();
    if (!still) break;
    engine::UiRect r = still->progressBarTransform->rect();
    EXPECT_GE(r.width, width);
    EXPECT_FLOAT_EQ(r.height, 16);
    width = r.width;
    fullest = std::max(fullest, width);
    EXPECT_GE(still->Progress(), last);
    last = still->Progress();
  }
  EXPECT_FLOAT_EQ(fullest, 600);
  EXPECT_FLOAT_EQ(last, 1.0f);
}

TEST_F(StartUpScreens, SceneLoaderCoversTheLoadAndLeavesWhenHidden) {
  engine::SceneManager::LoadSceneNow("Loading");
  SceneLoader* loader = SceneLoader::Find();
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(loader->canvas);
  EXPECT_FALSE(loader->canvas->activeSelf());
  engine::SceneManager::RegisterScene("Empty", {{"objects", nlohmann::json::array()}});
  loader->LoadScene("Empty");
  loader->LoadScene("Loading");  // ignored: a load is under way
  EXPECT_TRUE(loader->canvas->activeSelf());
  for (int i = 0; i < 120 && loader->loading(); ++i) Frames(1);
  EXPECT_FALSE(loader->loading());
  ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Empty");
  // The loader survived the replacing load; the cover waits for Hide.
  ASSERT_EQ(SceneLoader::Find(), loader);
  Frames(30);
  EXPECT_TRUE(loader->canvas->activeSelf());
  loader->Hide();
  Frames(60);
  EXPECT_FALSE(loader->canvas->activeSelf());
}

// A scene that cannot be loaded (missing, or an object of it broken) takes
// the player back where the load came from, with the failure kept to be
// shown there; with nowhere to go back to the run ends with status 1.
TEST_F(StartUpScreens, AFailedLoadGoesBackWhereThePlayerCameFrom) {
  engine::SceneManager::LoadSceneNow("Loading");
  SceneLoader* loader = SceneLoader::Find();
  ASSERT_NE(loader, nullptr);
  std::vector<std::string> heard;
  SceneLoader::SetFailureListener([&heard](const std::string& scene) { heard.push_back(scene); });
  engine::SceneManager::RegisterScene("Here", {{"objects", {{{"name", "here"}}}}});
  engine::SceneManager::RegisterScene(
      "Broken", {{"objects", {{{"name", "ok"}}, {{"name", "bad"}, {"position", {1e300, 0}}}}}});
  auto settle = [&] {
    for (int i = 0; i < 240 && loader->loading(); ++i) Frames(1);
  };
  loader->LoadScene("Here");
  settle();
  ASSERT_EQ(engine::SceneManager::GetActiveScene()->name(), "Here");
  for (const char* failing : {"Broken", "NoSuchScene"}) {
    SCOPED_TRACE(failing);
    heard.clear();
    loader->LoadScene(failing);
    settle();
    Frames(2);
    settle();
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Here");
    EXPECT_EQ(heard, std::vector<std::string>{failing});
    EXPECT_EQ(SceneLoader::TakePendingFailure(), failing);
    EXPECT_FALSE(engine::Application::quitRequested());
  }
  // A level that came in as the run's first scene has no way back.
  heard.clear();
  SceneLoader::ReportFailedLevel("forest01");
  EXPECT_EQ(heard, std::vector<std::string>{"forest01"});
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_EQ(engine::Application::exitCode(), 1);
  engine::SceneManager::UnregisterScene("Here");
  engine::SceneManager::UnregisterScene("Broken");
}

TEST(AppHelperTest, LanguageIsTheLocaleNamesLanguagePart) {
  struct Case {
    const char* locale;
    const char* language;
  };
  for (Case c : {Case{"de_AT.UTF-8", "de"}, Case{"pt_BR", "pt"}, Case{"EN", "en"}, Case{"fil_PH.UTF-8", "fil"},
                 Case{"C", ""}, Case{"POSIX", ""}, Case{"C.UTF-8", ""}, Case{"", ""}, Case{"1x_YY", ""}}) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(AppHelper::LanguageOfLocale(c.locale), c.language);
  }
}

TEST(AppHelperTest, PreferredLanguageTakesTheFirstVariableSet) {
  const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) keep[i] = saved[i] ? saved[i] : "";
  unsetenv("LC_ALL");
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(AppHelper::PreferredLanguage(), "fr");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(AppHelper::PreferredLanguage(), "en");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  EXPECT_EQ(AppHelper::PreferredLanguage(), "en");
  EXPECT_FALSE(AppHelper::LastUrl());
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 3; ++i)
    if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
}

}  // namespace
}  // namespace cragway::test
