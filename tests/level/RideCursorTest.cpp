// The pointer stays visible through a windowed ride and on its result
// panel: nothing in the game hides the cursor, turns on relative mouse mode
// or grabs the mouse. SDL itself is asked in each state of the ride.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/Window.h"
#include "tests/level/RideFixture.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

namespace KeyCode = engine::KeyCode;

class RideCursorTest : public RideTest {
 protected:
  void SetUp() override {
    RideTest::SetUp();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (DISPLAY unset); a windowed ride needs one";
    engine::WindowSettings settings;
    settings.vsync = false;
    std::string error;
    if (!engine::Window::Open(settings, error)) GTEST_SKIP() << "no window: " << error;
    harness = std::make_unique<UiHarness>();  // scripted keys in place of the window's
  }
  void TearDown() override {
    harness.reset();
    RideTest::TearDown();
    engine::Window::Close();
  }

  static testing::AssertionResult PointerVisible() {
    if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) return testing::AssertionFailure() << "the cursor is hidden";
    if (SDL_GetRelativeMouseMode()) return testing::AssertionFailure() << "relative mouse mode hides the pointer";
    if (SDL_Window* w = SDL_GL_GetCurrentWindow(); w && SDL_GetWindowGrab(w))
      return testing::AssertionFailure() << "the window grabs the mouse";
    return testing::AssertionSuccess();
  }

  std::unique_ptr<UiHarness> harness;
};

TEST_F(RideCursorTest, PointerStaysVisibleInEveryStateOfAWindowedRide) {
  ASSERT_NE(engine::Window::instance(), nullptr);
  ASSERT_FALSE(engine::Window::instance()->hidden());
  Load();
  WaitForInterface();
  EXPECT_TRUE(PointerVisible()) << "waiting for the first pedal press";
  Throttle(true);
  Frames(2);
  ASSERT_TRUE(level->racing());
  EXPECT_TRUE(PointerVisible()) << "racing";
  harness->PressKey(KeyCode::Escape);
  ASSERT_TRUE(level->paused());
  EXPECT_TRUE(PointerVisible()) << "paused";
  harness->PressKey(KeyCode::Escape);
  ASSERT_FALSE(level->paused());
  car().remainingFuel = 0;
  Frames(2);
  ASSERT_TRUE(ride().outOfFuel);
  EXPECT_TRUE(PointerVisible()) << "at the out-of-fuel prompt";
  harness->PressKey(KeyCode::Return);  // gives up
  ASSERT_TRUE(ui().gameEnded());
  ASSERT_TRUE(endPanel().shown());
  Frames(30);
  EXPECT_TRUE(PointerVisible()) << "on the end panel";
}

}  // namespace
}  // namespace cragway::test
