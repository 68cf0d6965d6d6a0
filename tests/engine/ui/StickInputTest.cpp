// The left stick holds the arrow keys of its direction as the d-pad does,
// without taking over an arrow a key holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"

namespace engine {
namespace {

// One scripted frame: the input set before it, then what the three queries must answer for `key`
// in that frame.
struct Step {
  const char* what;
  float x, y;         // the stick after this frame's events
  int press, release;  // a key event this frame, 0 for none
  int key;             // the arrow checked
  bool held, down, up;
};

class StickInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    input = &ScriptedInput::Install();
  }
  void TearDown() override {
    Input::SetBackend(nullptr);
    Input::Reset();
  }
  // The axes and key events go in before BeginFrame, so the checks after it see them in the same
  // frame. Nothing is reset between steps: each row starts from the state the rows above left, so
  // their order matters.
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      input->SetAxis(0, s.x);
      input->SetAxis(1, s.y);
      if (s.press) input->Press(s.press);
      if (s.release) input->Release(s.release);
      Input::BeginFrame();
      EXPECT_EQ(Input::GetKey(s.key), s.held);
      EXPECT_EQ(Input::GetKeyDown(s.key), s.down);
      EXPECT_EQ(Input::GetKeyUp(s.key), s.up);
    }
  }
  ScriptedInput* input = nullptr;
};

constexpr int R = KeyCode::RightArrow, D = KeyCode::DownArrow;

TEST_F(StickInputTest, StickPushesTheArrowsWithARestingMargin) {
  // The threshold depends on whether the arrow is already held. From rest 0.3 does not press and
  // 0.6 does, yet once pressed 0.4 still holds and 0.2 releases.
  Run({{"a small push does nothing", 0.3f, 0, 0, 0, R, false, false, false},
       {"past half way: right goes down", 0.6f, 0, 0, 0, R, true, true, false},
       {"held", 0.9f, 0, 0, 0, R, true, false, false},
       {"easing back, still past the release point", 0.4f, 0, 0, 0, R, true, false, false},
       {"back under it: right comes up", 0.2f, 0, 0, 0, R, false, false, true},
       {"pulled toward the player: down", 0, -1, 0, 0, D, true, true, false},
       {"let go", 0, 0, 0, 0, D, false, false, true}});
}

TEST_F(StickInputTest, StickAndKeyHoldingOneArrowShareIt) {
  // The arrow counts as held while either source holds it. Down is reported only when the first
  // source takes it and up only when the last lets go, whichever of the two came first.
  Run({{"the key goes down", 0, 0, R, 0, R, true, true, false},
       {"the stick pushes too: no second press", 1, 0, 0, 0, R, true, false, false},
       {"the key lets go: the stick still holds", 1, 0, 0, R, R, true, false, false},
       {"the stick lets go", 0, 0, 0, 0, R, false, false, true},
       {"the stick first", 1, 0, 0, 0, R, true, true, false},
       {"the key while the stick holds", 1, 0, R, 0, R, true, false, false},
       {"the stick lets go: the key still holds", 0, 0, 0, 0, R, true, false, false},
       {"the key lets go", 0, 0, 0, R, R, false, false, true}});
}

}  // namespace
}  // namespace engine
