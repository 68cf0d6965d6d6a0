// The driving instructions' pictures trade places for the inverted controls.

#include <gtest/gtest.h>

#include "core/PlayerPrefsHelper.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/SwapIvertedInstructions.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

using engine::GameObject;
using engine::Vec3;

// Builds two groups of instruction pictures anew for each pair of stored switches, runs a frame
// and checks which pictures changed places. The acceleration switch concerns gas and brake, the
// tilt switch the two tilt pictures, and a trade moves both parent and position. The switches are
// stored before the component is added, and teardown deletes them so that they do not reach
// another test.
class SwapInstructionsTest : public WorldTest {
 protected:
  void TearDown() override {
    engine::PlayerPrefs::DeleteAll();
    WorldTest::TearDown();
  }
};

TEST_F(SwapInstructionsTest, EachInvertedControlTradesOnlyItsOwnPictures) {
  struct Case {
    int tilt, acceleration;  // the stored switches
    bool tiltSwapped, pedalsSwapped;
  };
  // The last case shows that only the value 1 inverts: a stored 5 is not zero, yet trades nothing.
  const Case cases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true},
                        {5, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tilt) + "/" + std::to_string(c.acceleration));
    // Clears the previous case's objects; both switches are then written again, so no case depends
    // on the one before.
    engine::Runtime::Reset();
    engine::PlayerPrefs::SetInt(PlayerPrefsKeys::InvertedTilt, c.tilt);
    engine::PlayerPrefs::SetInt(PlayerPrefsKeys::InvertedAcceleration, c.acceleration);
    // Two groups, so a trade also changes the parent.
    GameObject* root = GameObject::Create("Instructions");
    GameObject* left = GameObject::CreateChild(*root, "Left");
    GameObject* right = GameObject::CreateChild(*root, "Right");
    left->transform().setPosition({-3, 0, 0});
    right->transform().setPosition({3, 0, 0});
    // The sign of x tells the side and y tells the row, so the checks below can read a trade from
    // the position alone.
    auto picture = [](GameObject& parent, const char* name, Vec3 at) {
      GameObject* g = GameObject::CreateChild(parent, name);
      g->transform().setPosition(at);
      return g;
    };
    GameObject* brake = picture(*left, "Brake", {-3, 1, 0});
    GameObject* back = picture(*left, "Tilt Back", {-3, 2, 0});
    GameObject* gas = picture(*right, "Gas", {3, 1, 0});
    GameObject* forward = picture(*right, "Tilt Forward", {3, 2, 0});
    auto* swap = root->AddComponent<SwapIvertedInstructions>();
    swap->accelerate = {gas};
    swap->decelerate = {brake};
    swap->tiltForward = {forward};
    swap->tiltBackward = {back};
    Frames(1);
    EXPECT_EQ(gas->parent(), c.pedalsSwapped ? left : right);
    EXPECT_EQ(brake->parent(), c.pedalsSwapped ? right : left);
    // With 0/1 stored, gas goes from x = 3 to -3 under Left and brake from -3 to 3 under Right,
    // while the tilt pictures stay.
    EXPECT_FLOAT_EQ(gas->transform().position().x, c.pedalsSwapped ? -3 : 3);
    EXPECT_FLOAT_EQ(brake->transform().position().x, c.pedalsSwapped ? 3 : -3);
    EXPECT_EQ(forward->parent(), c.tiltSwapped ? left : right);
    EXPECT_FLOAT_EQ(forward->transform().position().x, c.tiltSwapped ? -3 : 3);
    EXPECT_FLOAT_EQ(back->transform().position().y, 2) << "a trade keeps the rows";
    // A trade repeated on every frame would put gas back under its first parent here.
    Frames(1);
    EXPECT_EQ(gas->parent(), c.pedalsSwapped ? left : right) << "only at the first frame";
  }
}

}  // namespace
}  // namespace cragway::test
