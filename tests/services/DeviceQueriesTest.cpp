// The desktop's device queries, read from fixture roots (never the test
// machine's own /sys and /etc), the launch address, and the big picture
// mode that is asked once per run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/utsname.h>

#include "core/AppHelper.h"
#include "engine/core/Application.h"
#include "core/GameServices.h"
#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/AndroidHelper.h"
#include "services/DesktopDevice.h"

namespace cragway {
namespace {

namespace fs = std::filesystem;

// Checks what the desktop reports about itself and how the game's launch address and big picture
// mode are settled. FixtureRoot builds a small file tree in a temporary directory, and
// DesktopDevice takes that directory as its root, so each case decides which system files exist.
// The launch tests work on state shared by the whole process (the launch data, a stored preference
// and the runtime), which LaunchTest puts back around each test. FakeInstaller takes the device
// slot in GameServices where only the installer's name matters.
class FixtureRoot {
 public:
  FixtureRoot() {
    std::string tmpl = (fs::temp_directory_path() / "cragway-root-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, so it needs a modifiable
    // buffer. Each object gets a directory of its own, and cases cannot see each other's files.
    root_ = mkdtemp(tmpl.data());
  }
  ~FixtureRoot() {
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, and an exception leaving a
    // destructor would end the test program.
    fs::remove_all(root_, ec);
  }
  void Write(const std::string& path, const std::string& text) const {
    // The paths are absolute, so they are joined as strings: the / operator of fs::path would
    // discard the root when its right side starts with a slash, and the file would land in the
    // real system.
    fs::create_directories(fs::path(root_ + path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // device reads it.
    std::ofstream(root_ + path) << text;
  }
  const std::string& path() const { return root_; }

 private:
  std::string root_;
};

// The expected fallbacks are asked from the running kernel, here the machine name such as x86_64,
// so the test holds on whatever computer runs it.
std::string Machine() {
  utsname u{};
  uname(&u);
  return u.machine;
}

std::string Kernel() {
  utsname u{};
  uname(&u);
  return std::string(u.sysname) + " " + u.release;
}

// The model comes from the DMI product name and the system from PRETTY_NAME, with quotes of either
// kind removed; a file holding only NAME counts as no answer. A blank or placeholder product name
// falls back to the machine name. Of "Box\x01\x1b[31m 9" only the two control characters go, so
// the printable "[31m" stays.
TEST(DesktopDeviceTest, ModelAndSystemComeFromDmiAndOsReleaseOrASafeFallback) {
  const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string model, os;
  } cases[] = {
      {"both sources",
       {{"/sys/class/dmi/id/product_name", "ThinkPad X13 Gen 2\n"}, {"/etc/os-release", debian}},
       "ThinkPad X13 Gen 2",
       "Debian GNU/Linux 12 (bookworm)"},
      {"os-release only under /usr/lib", {{"/usr/lib/os-release", "PRETTY_NAME='Fedora Linux 40'\n"}}, Machine(),
       "Fedora Linux 40"},
      {"/etc wins over /usr/lib",
       {{"/etc/os-release", debian}, {"/usr/lib/os-release", "PRETTY_NAME=Other\n"}},
       Machine(),
       "Debian GNU/Linux 12 (bookworm)"},
      {"nothing at all", {}, Machine(), Kernel()},
      {"empty files", {{"/sys/class/dmi/id/product_name", "\n"}, {"/etc/os-release", "NAME=x\n"}}, Machine(),
       Kernel()},
      {"a board without a vendor name", {{"/sys/class/dmi/id/product_name", "To be filled by O.E.M.\n"}}, Machine(),
       Kernel()},
      {"control characters are dropped",
       {{"/sys/class/dmi/id/product_name", "Box\x01\x1b[31m 9\n"}},
       "Box[31m 9",
       Kernel()},
  };
  for (const Case& c : cases) {
    FixtureRoot root;
    for (const auto& [path, text] : c.files) root.Write(path, text);
    DesktopDevice device(root.path());
    EXPECT_EQ(device.deviceModel(), c.model) << c.name;
    EXPECT_EQ(device.osVersion(), c.os) << c.name;
  }
}

// The package's file list must hold the program's path as a whole line. /usr/games/cragway-old
// begins with that path, so a plain substring search would wrongly answer "debian".
TEST(DesktopDeviceTest, InstallerTellsFlatpakDebianPackageAndSourceTreeApart) {
  // Handed to the device, so the answer does not depend on where the test program itself lies.
  const std::string exe = "/usr/games/cragway";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string installer;
  } cases[] = {
      {"a Flatpak sandbox", {{"/.flatpak-info", "[Application]\nname=org.example.Cragway\n"}}, "flatpak"},
      {"the Debian package's program",
       {{"/var/lib/dpkg/info/cragway.list", "/.\n/usr\n/usr/games\n/usr/games/cragway\n"}},
       "debian"},
      {"a package that does not hold this program",
       {{"/var/lib/dpkg/info/cragway.list", "/.\n/usr/games/cragway-old\n"}},
       "source"},
      {"no package data", {}, "source"},
  };
  for (const Case& c : cases) {
    FixtureRoot root;
    for (const auto& [path, text] : c.files) root.Write(path, text);
    DesktopDevice device(root.path(), exe);
    EXPECT_EQ(device.installerPackageName(), c.installer) << c.name;
    // The desktop has neither install tracking nor the games service.
    EXPECT_EQ(device.installTrackingId(), std::nullopt);
    EXPECT_FALSE(device.isGooglePlayServicesAvailable());
  }
}

class FakeInstaller final : public IDeviceQueries {
 public:
  // No value stands for an installer that is not known, which differs from an empty name.
  explicit FakeInstaller(std::optional<std::string> name) : name_(std::move(name)) {}
  bool isAndroidTV() override { return false; }
  bool isGooglePlayServicesAvailable() override { return false; }
  std::optional<std::string> installerPackageName() override { return name_; }

 private:
  std::optional<std::string> name_;
};

// The match is case-sensitive and finds "amazon" inside a longer name: com.amazon.venezia counts,
// com.Amazon.venezia does not, and an unknown installer is a plain no.
TEST(AndroidHelperTest, OnlyALowerCaseAmazonInstallerCountsAsTheAmazonStore) {
  struct Case {
    std::optional<std::string> installer;
    bool amazon;
  } cases[] = {{"com.amazon.venezia", true},
               {"amazon", true},
               {"com.Amazon.venezia", false},
               {"com.android.vending", false},
               {std::nullopt, false}};
  for (const Case& c : cases) {
    GameServices::SetDevice(std::make_shared<FakeInstaller>(c.installer));
    EXPECT_EQ(AndroidHelper::installedFromAmazonAppstore(), c.amazon) << c.installer.value_or("(none)");
  }
  EXPECT_EQ(AndroidHelper::context(), nullptr);
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Runtime::Reset(); }
  // Clears the launch data and the stored switch as well as the runtime, since either could turn
  // on the big picture mode or supply an address in a later test.
  void TearDown() override {
    DesktopDevice::SetLaunch({});
    engine::PlayerPrefs::DeleteKey(DesktopDevice::BigPictureKey);
    engine::Runtime::Reset();
  }
};

TEST_F(LaunchTest, TheAddressTheGameWasOpenedWithIsTheLastUrl) {
  EXPECT_EQ(AppHelper::LastUrl(), std::nullopt);
  DesktopDevice::SetLaunch({std::string("cragway://i/ABCD2345"), false});
  EXPECT_EQ(AppHelper::LastUrl(), "cragway://i/ABCD2345");
  EXPECT_EQ(AndroidHelper::lastUrl(), "cragway://i/ABCD2345");
  // An empty address counts as none, so callers get no value instead of an empty string to handle.
  DesktopDevice::SetLaunch({std::string(), false});
  EXPECT_EQ(AppHelper::LastUrl(), std::nullopt);
}

TEST_F(LaunchTest, AnAddressHandedOverBySecondStartBecomesTheLastUrlOnce) {
  DesktopDevice::SetLaunch({std::string("cragway://i/FIRST222"), false});
  const std::string file = engine::Application::persistentDataPath() + "/" + DesktopDevice::IncomingAddressFile;
  // The data directory may not exist yet, and opening the stream would then fail without an error,
  // leaving no file to hand over.
  fs::create_directories(engine::Application::persistentDataPath());
  std::ofstream(file) << "cragway://i/SECOND33\n";
  // Asking for the address is what picks up the file: its text, without the line end, replaces
  // FIRST222, and the file is removed.
  EXPECT_EQ(AppHelper::LastUrl(), "cragway://i/SECOND33");
  EXPECT_FALSE(fs::exists(file));
  // The file is gone by now, so this answer shows that the address was kept and not merely read
  // through.
  EXPECT_EQ(AppHelper::LastUrl(), "cragway://i/SECOND33");
  // Anything else in the file is dropped; the address in force stays.
  for (const char* junk : {"https://elsewhere.example/i/X", "cragway://i/A B", "", "cragway:"}) {
    std::ofstream(file) << junk << "\n";
    EXPECT_EQ(AppHelper::LastUrl(), "cragway://i/SECOND33") << junk;
    // Rejected files are removed too, so the same junk is not looked at again on the next call.
    EXPECT_FALSE(fs::exists(file));
  }
}

// The scheme is compared without regard to case, and something must follow it. The last address
// has 12 + 2048 = 2060 characters and is refused for its length; the test does not pin the exact
// limit.
TEST(GameAddressTest, OnlyTheGamesSchemeWithoutSpacesOrControlCharacters) {
  EXPECT_TRUE(DesktopDevice::IsGameAddress("cragway://i/ABCD2345"));
  EXPECT_TRUE(DesktopDevice::IsGameAddress("CragWay://i/ABCD2345"));
  EXPECT_FALSE(DesktopDevice::IsGameAddress("cragway:"));
  EXPECT_FALSE(DesktopDevice::IsGameAddress("https://x.example/i/ABCD2345"));
  EXPECT_FALSE(DesktopDevice::IsGameAddress("cragway://i/AB CD"));
  EXPECT_FALSE(DesktopDevice::IsGameAddress("cragway://i/AB\tCD"));
  EXPECT_FALSE(DesktopDevice::IsGameAddress("cragway://i/" + std::string(2048, 'A')));
}

TEST_F(LaunchTest, TheBigPictureModeIsAskedOncePerRun) {
  engine::PlayerPrefs::SetInt(DesktopDevice::BigPictureKey, 0);
  // The cast reaches tvQueries(), the counter used below.
  auto* device = dynamic_cast<DesktopDevice*>(&GameServices::device());
  ASSERT_NE(device, nullptr) << "the desktop's device queries serve the slot";
  EXPECT_FALSE(AndroidHelper::isAndroidTV());
  // Switched on during the run: this run keeps its answer, and asked again
  // the sources are not read again.
  engine::PlayerPrefs::SetInt(DesktopDevice::BigPictureKey, 1);
  EXPECT_FALSE(AndroidHelper::isAndroidTV());
  EXPECT_FALSE(GameServices::device().isAndroidTV());
  // Three questions by two routes, but one look at the sources: the first answer serves them all.
  EXPECT_EQ(device->tvQueries(), 1);
  // The next run starts in the big picture mode.
  engine::Runtime::Reset();
  EXPECT_TRUE(AndroidHelper::isAndroidTV());
  // --tv turns it on whatever the stored switch says.
  engine::PlayerPrefs::SetInt(DesktopDevice::BigPictureKey, 0);
  // No address, only the flag. It is set before the reset and must outlive it, because the answer
  // is worked out when the new run first asks.
  DesktopDevice::SetLaunch({std::nullopt, true});
  engine::Runtime::Reset();
  EXPECT_TRUE(AndroidHelper::isAndroidTV());
}

}  // namespace
}  // namespace cragway
