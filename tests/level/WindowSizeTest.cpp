// The screen follows the size the window really has after a fullscreen
// toggle. Without a window manager (a bare X server) the toggle is never
// carried out, though SDL reports the screen's size from then on, even after
// toggling back; with one, the window takes the new size later.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/render/Camera.h"
#include "engine/render/Window.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

class WindowSizeTest : public WorldTest {
 protected:
  void TearDown() override {
    engine::Window::Close();
    WorldTest::TearDown();
  }
  // Frames (with a little real time for a window manager) until the screen is `w` x `h`.
  static bool ScreenBecomes(engine::Window& window, int w, int h) {
    for (int i = 0; i < 100; ++i) {
      window.WaitNextFrame();
      if (engine::Screen::width() == w && engine::Screen::height() == h) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(WindowSizeTest, ScreenFollowsTheRealSizeAcrossAFullscreenToggle) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) SKIP_OR_FAIL() << "no X display (DISPLAY unset); a window needs one";
  engine::WindowSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.vsync = false;
  settings.installInput = false;
  std::string error;
  engine::Window* window = engine::Window::Open(settings, error);
  if (!window) SKIP_OR_FAIL() << "no window: " << error;
  ASSERT_TRUE(ScreenBecomes(*window, 640, 360));
  window->ToggleFullscreen();
  for (int i = 0; i < 20; ++i) window->WaitNextFrame();
  window->ToggleFullscreen();
  EXPECT_TRUE(ScreenBecomes(*window, 640, 360))
      << "back in a window the screen is " << engine::Screen::width() << " x " << engine::Screen::height();
}

}  // namespace
}  // namespace cragway::test
