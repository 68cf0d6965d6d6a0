// The picture of the ride, drawn by the real renderer in a hidden window:
// the picture camera frames the driver against the main camera's
// background, the pixels are read back, shown in the result's frame and
// saved as "Cragway.png" in the cache directory, replacing the old file
// only when the new one is written whole.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/storage/Files.h"
#include "level/RidePicture.h"
#include "services/NativeShare.h"
#include "tests/engine/render/GlTestSupport.h"
#include "tests/level/RideFixture.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;

bool Active(const engine::Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

// Sets an environment variable for one test.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~Env() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

const engine::Color kSky{0.1f, 0.8f, 0.2f, 1};     // the main camera's background
const engine::Color kDriver{0.9f, 0.1f, 0.1f, 1};  // the driver's colour

class RidePictureTest : public RideTest {
 protected:
  void SetUp() override {
    RideTest::SetUp();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) SKIP_OR_FAIL() << "no X display (DISPLAY unset); the picture needs the renderer";
    std::string error;
    engine::Window* w = engine::Window::OpenHidden(640, 360, error);
    if (!w) SKIP_OR_FAIL() << "no GL context: " << error;
    w->SetSize(640, 360);
    engine::files::Remove(RidePicture::PicturePath());
  }
  void TearDown() override {
    engine::files::SetFaultHookForTesting(nullptr);
    engine::files::Remove(RidePicture::PicturePath());
    RideTest::TearDown();
  }

  // The level with a main camera in the sky colour and a driver drawn as a
  // square of one unit in the driver's colour.
  void LoadDrawnRide() {
    Load();
    GameObject* cam = GameObject::Create("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0, 1, -10});
    auto* camera = cam->AddComponent<engine::Camera>();
    camera->orthographic = false;
    camera->backgroundColor = kSky;
    WaitForInterface();
    auto* body = driver().gameObject().AddComponent<engine::SpriteRenderer>();
    body->sprite = engine::Sprite::Create(engine::Texture2D::whiteTexture(), engine::Rect{0, 0, 1, 1}, {0.5f, 0.5f}, 1);
    body->color = kDriver;
    car().character.reset(&driver().gameObject());  // what the picture frames
  }
  void FinishRide() {
    StartRide();
    DriveTo(kLengthUnits + 1);
    Seconds(3.5f);
    ASSERT_TRUE(ui().gameEnded());
    Frames(2);
  }
  RidePicture& picture() { return *ui().picture(); }

  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  static std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(engine::Application::temporaryCachePath()))
      if (e.path().filename().string().rfind(std::string(RidePicture::FileName) + ".tmp-", 0) == 0)
        out.push_back(e.path().string());
    return out;
  }
};

TEST_F(RidePictureTest, PictureOfTheRideFramesTheDriverAndIsSavedAsPng) {
  LoadDrawnRide();
  FinishRide();
  ASSERT_TRUE(picture().picture());
  EXPECT_TRUE(Active(picture().pictureFrame));
  const engine::Texture2D& shown = *picture().picture();

  const std::vector<uint8_t> png = engine::files::ReadAll(RidePicture::PicturePath());
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  engine::Texture2D saved(1, 1);
  ASSERT_TRUE(saved.LoadImage(png));
  EXPECT_EQ(saved.width(), shown.width());
  EXPECT_EQ(saved.height(), shown.height());
  // The driver in the middle, the main camera's sky at the edges: the
  // camera went to the driver, not to where it was authored.
  EXPECT_TRUE(Near(saved.GetPixel(saved.width() / 2, saved.height() / 2), ToRgb(kDriver), 6));
  EXPECT_TRUE(Near(saved.GetPixel(3, 3), ToRgb(kSky), 6));
  EXPECT_TRUE(Near(saved.GetPixel(saved.width() - 4, saved.height() - 4), ToRgb(kSky), 6));
  // The picture camera draws only for the picture.
  EXPECT_FALSE(picture().pictureCamera->enabled());

  // The share button hands the saved picture to the desktop share, which
  // keeps a copy in the player's pictures folder.
  const std::filesystem::path home = std::filesystem::path(engine::Application::temporaryCachePath()) / "home";
  std::filesystem::create_directories(home / ".config");
  Env homeEnv("HOME", home.string());
  Env configEnv("XDG_CONFIG_HOME", (home / ".config").string());
  UiHarness harness;
  harness.Click(picture().pictureShareButton->gameObject());
  ASSERT_TRUE(NativeShare::instance);
  const std::string kept = NativeShare::instance->savedPicture();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(engine::files::ReadAll(kept), png);
}

TEST_F(RidePictureTest, NewPictureReplacesTheOldOneOnlyWhenWrittenWhole) {
  struct Case {
    const char* name;
    const char* failing;  // the file operation that fails, or none
  };
  for (const Case& c : {Case{"written", nullptr}, Case{"disk full", "write"}, Case{"rename refused", "rename"}}) {
    SCOPED_TRACE(c.name);
    engine::files::WriteAtomic(RidePicture::PicturePath(), Bytes("the picture of an earlier ride"));
    LoadDrawnRide();
    StartRide();
    // The picture is taken as the finish line is crossed.
    if (c.failing) {
      const std::string op = c.failing, target = RidePicture::PicturePath();
      engine::files::SetFaultHookForTesting([op, target](const char* o, const std::string& path) {
        return o == op && path.rfind(target, 0) == 0 ? ENOSPC : 0;
      });
    }
    DriveTo(kLengthUnits + 1);
    Seconds(3.5f);
    Frames(2);
    engine::files::SetFaultHookForTesting(nullptr);
    ASSERT_TRUE(ui().gameEnded());
    const std::vector<uint8_t> now = engine::files::ReadAll(RidePicture::PicturePath());
    if (c.failing) {
      EXPECT_EQ(now, Bytes("the picture of an earlier ride"));
    } else {
      ASSERT_GT(now.size(), 8u);
      EXPECT_EQ(std::memcmp(now.data(), "\x89PNG", 4), 0);
    }
    EXPECT_TRUE(Leftovers().empty());
  }
}

}  // namespace
}  // namespace cragway::test
