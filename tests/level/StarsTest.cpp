// The rating row: lighting stars, rating once.
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "level/StarScript.h"
#include "level/StarsScript.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {

// Drives a row of five stars by calling the pointer handlers directly, without an event system. A
// touch goes from a StarScript to the row's StarsScript, which lights the stars and keeps the
// rate, and a completed touch reaches the RatingPanel above the row. Stars are indexed from 0 but
// rates count from 1, with 0 for no rate.
struct RatingPanel final : Component, IRatingReceiver {
  ENGINE_COMPONENT(RatingPanel)
  std::vector<int32_t> ratings;
  // Keeps each call in order, so a second rating would show as an extra entry.
  void Rate(int32_t stars) override { ratings.push_back(stars); }
};
ENGINE_REGISTER_COMPONENT(RatingPanel)

namespace {

class StarsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    GameObject* panel = GameObject::Create("RatePanel");
    receiver = panel->AddComponent<RatingPanel>();
    GameObject* row = GameObject::CreateChild(*panel, "Stars");
    // The row stays inactive until its stars, their sprites and parentPanel are in place, so
    // nothing that runs on activation meets a half-built row.
    row->SetActive(false);
    auto tex = std::make_shared<Texture2D>(4, 4);
    empty = Sprite::Create(tex, {0, 0, 4, 4});
    full = Sprite::Create(tex, {0, 0, 2, 2});
    for (int i = 0; i < 5; ++i) {
      GameObject* s = GameObject::CreateChild(*row, "Star");
      s->AddComponent<Image>();
      auto* star = s->AddComponent<StarScript>();
      star->emptySprite = empty;
      star->fullSprite = full;
    }
    stars = row->AddComponent<StarsScript>();
    stars->parentPanel.reset(panel);
    row->SetActive(true);
  }
  StarScript& Star(int i) { return *stars->stars[static_cast<size_t>(i)]; }
  // Also checks each star's picture against its flag, so every comparison of a pattern covers the
  // sprites too.
  std::vector<bool> Lit() {
    std::vector<bool> out;
    for (auto& s : stars->stars) {
      out.push_back(s->highlighted());
      EXPECT_EQ(s->image->sprite, s->highlighted() ? full : empty);
    }
    return out;
  }
  PointerEventData e;
  RatingPanel* receiver = nullptr;
  StarsScript* stars = nullptr;
  std::shared_ptr<Sprite> empty, full;
};

TEST_F(StarsTest, TouchingLightsTheStarsUpToTheOneTouched) {
  ASSERT_EQ(stars->stars.size(), 5u);
  EXPECT_EQ(Lit(), std::vector<bool>(5, false));
  Star(2).OnPointerDown(e);
  EXPECT_EQ(Lit(), (std::vector<bool>{true, true, true, false, false}));
  // Index 2 is the third star: 0, 1 and 2 light up and the rate is 2 + 1 = 3.
  EXPECT_EQ(stars->rate, 3);
  // Lifting without having entered: no rating, the stars go out.
  Star(2).OnPointerUp(e);
  EXPECT_EQ(Lit(), std::vector<bool>(5, false));
  EXPECT_TRUE(receiver->ratings.empty());
  // Sliding off a star clears the rate.
  Star(4).OnPointerEnter(e);
  Star(4).OnPointerExit(e);
  EXPECT_EQ(stars->rate, 0);
  EXPECT_EQ(Lit(), std::vector<bool>(5, false));
  EXPECT_TRUE(receiver->ratings.empty());
}

TEST_F(StarsTest, ARowRatesOnceAndThenIgnoresTouches) {
  // The enter comes first because a press and lift without it rate nothing, as the test above
  // shows.
  Star(3).OnPointerEnter(e);
  Star(3).OnPointerDown(e);
  Star(3).OnPointerUp(e);
  EXPECT_EQ(receiver->ratings, std::vector<int32_t>{4});
  EXPECT_TRUE(stars->done);

  // Later touches change nothing and rate nothing.
  Star(3).OnPointerExit(e);
  Star(0).OnPointerEnter(e);
  Star(0).OnPointerDown(e);
  Star(0).OnPointerUp(e);
  Star(0).OnPointerExit(e);
  // The full touch on star 0 would have rated 1 on a fresh row; here the 4 and its four lit stars
  // stay.
  EXPECT_EQ(receiver->ratings, std::vector<int32_t>{4});
  EXPECT_EQ(stars->rate, 4);
  EXPECT_EQ(Lit(), (std::vector<bool>{true, true, true, true, false}));
}

}  // namespace
}  // namespace cragway::test
