// Invitations through the game: device A's invitation, handed to device B's
// game as the address it was opened with (cragway://i/CODE), reaches the
// service with B's "/start"; both then list each other as friends. The
// reference service runs in-process over TLS; each device has its own data
// directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/web/WebRequest.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "services/DesktopDevice.h"
#include "services/NativeShare.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

bool RunUntil(const std::function<bool()>& done, double seconds = 15) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    engine::Runtime::Get().Frame(1.0 / 60.0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<std::string> FriendInvites() {
  std::vector<std::string> out;
  if (auto friends = ServerManager::Friends())
    for (const auto& f : *friends) out.push_back(f.invite.value_or(""));
  return out;
}

class InvitationE2E : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    service = std::make_unique<server::test::RunningService>("");
    const std::string origin = "https://127.0.0.1:" + std::to_string(service->port());
    linkBase = origin + "/";
    ServiceSettings::Use(ServiceSettings::Address(origin + "/api/simple", service->caCert()));
    dataA = engine::Application::temporaryCachePath() + "/device-a";
    dataB = engine::Application::temporaryCachePath() + "/device-b";
    saved = engine::Application::persistentDataPath();
  }
  void TearDown() override {
    engine::Runtime::Reset();
    DesktopDevice::SetLaunch({});
    ServiceSettings::Use(ServiceSettings::Offline());
    engine::Application::setPersistentDataPath(saved);
    engine::PlayerPrefs::Reload();
    service.reset();
    WorldTest::TearDown();
  }
  // The game on one device, opened with `url` (none: a plain start), with
  // its start exchange done.
  void Boot(const std::string& dataDir, std::optional<std::string> url) {
    engine::Runtime::Reset();
    engine::Application::setPersistentDataPath(dataDir);
    engine::PlayerPrefs::Reload();
    DesktopDevice::SetLaunch({std::move(url), false});
    engine::Runtime::Reset();
    engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
    GameManager::ready();
    engine::Runtime::Get().Frame(1.0 / 60.0);
    ServerManager::SendStart();
    ASSERT_TRUE(RunUntil([] { return ServerManager::Initialized(); })) << "the start never finished";
  }

  std::unique_ptr<server::test::RunningService> service;
  std::string linkBase, dataA, dataB, saved;
};

TEST_F(InvitationE2E, TheInvitationTheGameWasOpenedWithMakesTheTwoPlayersFriends) {
  Boot(dataA, std::nullopt);
  const std::string inviteA = GameManager::invite().value_or("");
  ASSERT_EQ(inviteA.size(), 8u);
  EXPECT_TRUE(FriendInvites().empty());
  // A's link, as the invite button would copy it: the service's own address.
  EXPECT_EQ(ServerManager::InvitationLinkBase(), linkBase);
  EXPECT_EQ(NativeShare::InviteAddress(ServerManager::InvitationLinkBase(), inviteA), linkBase + "i/" + inviteA);

  // B's game, opened by the desktop with A's invitation address.
  Boot(dataB, "cragway://i/" + inviteA);
  const std::string inviteB = GameManager::invite().value_or("");
  ASSERT_EQ(inviteB.size(), 8u);
  EXPECT_NE(inviteB, inviteA);
  EXPECT_EQ(FriendInvites(), std::vector<std::string>{inviteA});
  // The refresh carries the address too; the friendship stays one.
  ServerManager::Refresh();
  ASSERT_TRUE(RunUntil([] { return engine::WebRequests::inFlight() == 0; }, 5));
  EXPECT_EQ(FriendInvites(), std::vector<std::string>{inviteA});

  // A's next start lists B.
  Boot(dataA, std::nullopt);
  EXPECT_EQ(GameManager::invite(), inviteA);
  EXPECT_EQ(FriendInvites(), std::vector<std::string>{inviteB});
}

TEST_F(InvitationE2E, TheGameTakesTheInvitationAddressFromItsCommandLine) {
  Boot(dataA, std::nullopt);
  const std::string inviteA = GameManager::invite().value_or("");
  ASSERT_FALSE(inviteA.empty());
  // The desktop starts the game with the address as its argument.
  const std::string command = std::string("'") + CRAGWAY_EXECUTABLE + "' --headless --frames 240 --data-dir '" +
                              dataB + "' --service '" + linkBase + "api/simple' --service-ca '" +
                              service->caCert() + "' 'cragway://i/" + inviteA + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Two addresses, or one with a space, are refused before anything starts.
  const std::string twice = std::string("'") + CRAGWAY_EXECUTABLE + "' --headless --frames 1 --offline " +
                            "cragway://i/AAAA2222 cragway://i/BBBB3333 > /dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(twice.c_str())), 2);
  Boot(dataA, std::nullopt);
  auto friends = FriendInvites();
  ASSERT_EQ(friends.size(), 1u) << "the game started with A's invitation made no friend";
  EXPECT_NE(friends[0], inviteA);
}

}  // namespace
}  // namespace cragway::test
