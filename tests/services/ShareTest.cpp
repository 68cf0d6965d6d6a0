// Sharing on the desktop: the invitation link (bare link base without a
// code, base + "i/" + code with one) goes to the clipboard with a localized
// message; a picture is saved in the pictures folder with a button to open
// it. The clipboard is the X display's (under Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Window.h"
#include "services/Localization.h"
#include "services/NativeShare.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TestEnvironment.h"

namespace cragway {
namespace {

namespace fs = std::filesystem;

TEST(InviteAddressTest, BareLinkBaseWithoutACodeAndTheCodeUnderItWithOne) {
  const std::string base = "https://ride.example/";
  EXPECT_EQ(NativeShare::InviteAddress(base, std::nullopt), base);
  // An empty code counts as no code, so no link ending in a bare "i/" is handed out.
  EXPECT_EQ(NativeShare::InviteAddress(base, std::string()), base);
  EXPECT_EQ(NativeShare::InviteAddress(base, std::string("ABCD2345")), "https://ride.example/i/ABCD2345");
}

// An online client that does nothing except supply the link base.
class LinkBase final : public IOnlineClient {
 public:
  void BuyLevel(const std::string&, const Price&) override {}
  void BuyVehicle(const std::string&, std::function<void(bool)> callback) override {
    // Answers at once with a refusal, so a caller that waits for the callback is not left hanging.
    if (callback) callback(false);
  }
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json&) override {}
  std::string invitationLinkBase() override { return base; }
  // Public so that a test can clear it and act as if the service had not answered.
  std::string base = "https://ride.example/";
};

// Sets an environment variable for one test.
class Env {
 public:
  // Only the pointer to the name is kept, so the name must outlive this object, as the literals
  // used here do. The old value is copied before setenv can invalidate it.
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

// SDL hands over a buffer that must be released with SDL_free, so the text is copied first. A null
// result reads as an empty string.
std::string Clipboard() {
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

// The display's clipboard is one for every test process on it: the tests
// that use it take turns (a lock file per display).
class ClipboardTurn {
 public:
  explicit ClipboardTurn(const std::string& display) {
    // Colons and slashes are replaced because the display name becomes part of a file name: ":99"
    // leads to "cragway-clipboard_99.lock".
    std::string name = display;
    for (char& c : name)
      if (c == ':' || c == '/') c = '_';
    fd_ = open((fs::temp_directory_path() / ("cragway-clipboard" + name + ".lock")).c_str(), O_RDWR | O_CREAT, 0600);
    // Blocks until the process holding the lock lets go. The system also drops the lock when that
    // process dies, so a crashed test does not stop the others.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ClipboardTurn() {
    // Closing the descriptor releases the lock. The file stays, since after a removal two
    // processes could hold locks on two different files of the same name.
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

class ShareTest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) SKIP_OR_FAIL() << "no X display (DISPLAY unset); the clipboard needs one";
    // The turn is taken before the window is opened and the clipboard touched.
    turn = std::make_unique<ClipboardTurn>(display);
    std::string error;
    if (!engine::Window::OpenHidden(320, 240, error)) SKIP_OR_FAIL() << "no window: " << error;
    online = std::make_shared<LinkBase>();
    GameServices::SetOnline(online);
    Localization::SetLanguage("en");
  }
  void TearDown() override {
    Localization::SetLanguage("en");
    // The window is closed while this process still has its turn, and the turn is given up last,
    // so the next process does not meet this one on the display.
    engine::Window::Close();
    WorldTest::TearDown();
    turn.reset();
  }
  std::unique_ptr<ClipboardTurn> turn;
  std::shared_ptr<LinkBase> online;
};

TEST_F(ShareTest, AnInvitationCopiesTheLinkAndSaysSoInTheGamesLanguage) {
  // Different text is put there first, so finding the link afterwards proves that Invite wrote it.
  SDL_SetClipboardText("something else");
  GameManager::setInvite(std::string("ABCD2345"));
  NativeShare::Invite();
  EXPECT_EQ(Clipboard(), "https://ride.example/i/ABCD2345");
  ASSERT_TRUE(NativeShare::instance);
  EXPECT_EQ(NativeShare::instance->gameObject().name(), "NativeShare");
  Toast& toast = NativeShare::instance->toast();
  EXPECT_TRUE(toast.showing());
  EXPECT_EQ(toast.message(), "Invitation link copied to the clipboard");
  EXPECT_EQ(toast.actionButton(), nullptr);
  // The message goes after a few seconds.
  Frames(static_cast<int>((Toast::kShowSeconds + 2 * Toast::kFadeSeconds) * 60) + 5);
  // The frames run cover the showing time and two fades at 60 frames a second, plus five to spare.
  EXPECT_FALSE(toast.showing());

  // A player without a code shares the bare link base, in German here.
  Localization::SetLanguage("de");
  GameManager::setInvite(std::nullopt);
  NativeShare::Invite();
  EXPECT_EQ(Clipboard(), "https://ride.example/");
  EXPECT_EQ(toast.message(), "Einladungslink in die Zwischenablage kopiert");
  // One share object for the run.
  NativeShare::Invite();
  // The two later invitations reuse the first one's object, so the toast reference taken above
  // stays good.
  EXPECT_EQ(engine::GameObject::FindObjectsOfType<NativeShare>().size(), 1u);
}

TEST_F(ShareTest, WithoutALinkBaseNothingIsCopiedAndThePlayerIsTold) {
  online->base.clear();
  GameManager::setInvite(std::nullopt);
  SDL_SetClipboardText("kept");
  NativeShare::Invite();
  EXPECT_EQ(Clipboard(), "kept");
  EXPECT_EQ(NativeShare::instance->toast().message(), "No invitation link yet: the online service has not answered");
}

TEST_F(ShareTest, TextIsCopiedWhenThereIsNoAddressAndAPictureIsSavedWithAnOpenButton) {
  const fs::path home = fs::path(engine::Application::temporaryCachePath()) / "home";
  fs::create_directories(home / ".config");
  // A folder name other than the usual "Pictures" shows that the place is read from this file and
  // not assumed.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  // Both variables are needed: HOME replaces $HOME inside the file, and XDG_CONFIG_HOME says where
  // the file is found. They also keep the test out of the real home folder.
  Env homeEnv("HOME", home.string());
  Env configEnv("XDG_CONFIG_HOME", (home / ".config").string());
  const fs::path picture = fs::path(engine::Application::temporaryCachePath()) / "Cragway.png";
  // Binary mode and the line endings inside the PNG signature make any text conversion show up
  // when the bytes are compared.
  std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n-picture-bytes";

  // Neither the null nor the empty argument may count as an address, so the text itself goes to
  // the clipboard.
  NativeShare::Share(std::string("title"), std::nullopt, std::string("I rode 512 m in forest01!"), picture.string(),
                     std::string());
  EXPECT_EQ(Clipboard(), "I rode 512 m in forest01!");
  // Held as a copy, since the next share changes the stored path and the two are compared.
  const std::string saved = NativeShare::instance->savedPicture();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(fs::path(saved).parent_path(), home / "Bilder" / "Cragway");
  std::ifstream in(saved, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "\x89PNG\r\n\x1a\n-picture-bytes");
  Toast& toast = NativeShare::instance->toast();
  EXPECT_EQ(toast.message(), "Copied to the clipboard Picture saved in " + (home / "Bilder" / "Cragway").string());
  ASSERT_NE(toast.actionButton(), nullptr);
  // A second picture never overwrites the first.
  NativeShare::Share(std::nullopt, std::nullopt, std::nullopt, picture.string(), std::nullopt);
  EXPECT_NE(NativeShare::instance->savedPicture(), saved);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(Clipboard(), "I rode 512 m in forest01!");  // nothing new to copy
  // A picture that is not there is reported, not shown as saved.
  engine::LogCapture log;
  NativeShare::Share(std::nullopt, std::nullopt, std::nullopt, (home / "missing.png").string(), std::nullopt);
  EXPECT_EQ(toast.message(), "The picture could not be saved");
  EXPECT_EQ(toast.actionButton(), nullptr);
  EXPECT_TRUE(log.contains(engine::LogLevel::Error, "Could not save the picture"));
}

TEST(ShareWithoutDisplayTest, AClipboardThatCannotBeReachedIsReportedNotClaimed) {
  engine::Runtime::Reset();
  // Once the video system is up the clipboard can be reached, and the failure this test needs
  // would not occur.
  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "this process already opened the display";
  auto online = std::make_shared<LinkBase>();
  GameServices::SetOnline(online);
  GameManager::setInvite(std::string("ABCD2345"));
  engine::LogCapture log;
  NativeShare::Invite();
  EXPECT_EQ(NativeShare::instance->toast().message(), "Could not copy to the clipboard");
  EXPECT_TRUE(log.contains(engine::LogLevel::Warning, "Could not copy to the clipboard"));
  // There is no fixture here to clear up, so the share object is removed before the next test.
  engine::Runtime::Reset();
}

}  // namespace
}  // namespace cragway
