// The camera fade of a ride: the level fades in from the sky colour as it
// starts, the fade switches itself off for the ride (no extra full-screen
// pass), and once the ride has ended the level dims behind the result.

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "tests/level/RideFixture.h"
#include "world/AlphaEffect.h"
#include "world/LevelFade.h"

namespace cragway::test {
namespace {

using namespace engine;

class LevelFadeTest : public RideTest {
 protected:
  void SetUp() override {
    RideTest::SetUp();
    Load();
    GameObject* g = GameObject::Create("Main Camera");
    g->setTag("MainCamera");
    camera = g->AddComponent<Camera>();
    effect = g->AddComponent<AlphaEffect>();
    fade = g->AddComponent<LevelFade>();
    fade->levelManager = level;
  }
  Camera* camera = nullptr;
  AlphaEffect* effect = nullptr;
  LevelFade* fade = nullptr;
};

TEST_F(LevelFadeTest, FadesInThenStepsAsideForTheRideAndDimsTheLevelOnceItHasEnded) {
  Frames(1);
  EXPECT_LT(effect->alpha, 0.05f) << "the first picture is the sky";
  ASSERT_EQ(camera->postEffects().size(), 1u);
  float last = effect->alpha;
  bool rising = true;
  for (int i = 0; i < 23; ++i) {  // to half of the fade-in's 0.8 s
    Frames(1);
    rising = rising && effect->alpha > last;
    last = effect->alpha;
  }
  EXPECT_TRUE(rising);
  EXPECT_GT(effect->alpha, 0.3f);
  EXPECT_LT(effect->alpha, 0.7f);
  Frames(30);
  EXPECT_EQ(fade->phase(), LevelFade::Phase::Riding);
  EXPECT_FLOAT_EQ(effect->alpha, 1);
  EXPECT_FALSE(effect->enabled());
  EXPECT_TRUE(camera->postEffects().empty()) << "the ride is drawn without the pass";

  StartRide();
  Frames(120);
  EXPECT_TRUE(camera->postEffects().empty()) << "still none while riding";
  level->GameOver();
  Frames(2);
  ASSERT_EQ(camera->postEffects().size(), 1u) << "the fade is back for the ride's end";
  EXPECT_GT(effect->alpha, 0.9f) << "it dims gradually, without a jump";
  Frames(60);
  EXPECT_EQ(fade->phase(), LevelFade::Phase::Ended);
  EXPECT_FLOAT_EQ(effect->alpha, fade->endAlpha);
  Frames(60);
  EXPECT_FLOAT_EQ(effect->alpha, fade->endAlpha) << "and stays dim behind the result";
}

TEST_F(LevelFadeTest, ARideEndedDuringTheFadeInDimsFromWhereTheFadeHadGot) {
  fade->fadeInSeconds = 10;  // still fading in once the interface is there
  StartRide();
  Frames(400);
  const float reached = effect->alpha;
  ASSERT_GT(reached, 0.6f);
  ASSERT_LT(reached, 0.95f);
  level->GameOver();
  Frames(1);
  EXPECT_LE(effect->alpha, reached + 1e-4f) << "no flash to full brightness";
  Frames(60);
  EXPECT_FLOAT_EQ(effect->alpha, fade->endAlpha);
}

}  // namespace
}  // namespace cragway::test
