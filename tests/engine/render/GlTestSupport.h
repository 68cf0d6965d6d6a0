// Fixture for tests that draw: a hidden window with a GL context (kept for
// the whole test process); without a display or GL it skips with the reason
// (and fails under CI=true).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {

class GlTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::string error;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) SKIP_OR_FAIL() << "no X display (DISPLAY unset); GL tests need one (scripts/test starts Xvfb)";
    engine::Window* w = engine::Window::OpenHidden(kWidth, kHeight, error);
    if (!w) SKIP_OR_FAIL() << "no GL context: " << error;
    w->SetSize(kWidth, kHeight);
  }

  // The window's last frame as RGB.
  std::unique_ptr<engine::Texture2D> ReadScreen() {
    auto t = std::make_unique<engine::Texture2D>(engine::Screen::width(), engine::Screen::height(),
                                                 engine::TextureFormat::RGB24, false);
    engine::RenderTexture::setActive(nullptr);
    EXPECT_TRUE(t->ReadPixels({0, 0, t->width(), t->height()}, 0, 0));
    return t;
  }

  static constexpr int kWidth = 160, kHeight = 120;
};

// Colour channels as 0..255.
struct Rgb {
  int r, g, b;
};
inline Rgb ToRgb(engine::Color c) {
  auto b = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b)};
}
inline ::testing::AssertionResult Near(engine::Color got, Rgb want, int tolerance = 3) {
  Rgb g = ToRgb(got);
  if (std::abs(g.r - want.r) <= tolerance && std::abs(g.g - want.g) <= tolerance && std::abs(g.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << g.r << ", " << g.g << ", " << g.b << "), want (" << want.r << ", "
                                       << want.g << ", " << want.b << ")";
}

}  // namespace cragway::test
