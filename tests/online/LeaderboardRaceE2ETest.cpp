// The friends tab and the race button end to end against the reference
// service (in-process, TLS on loopback): two games ride forest01 with
// their own vehicles (the cragway executable, each with its own data and
// cache), a third player befriends both through their invitations and has
// a short ride of its own. The friends see each other in the friends tab;
// the third player picks the faster friend's row (the service itself would
// offer the slower one, the nearest better ride) and that ghost rides
// beside it in its next ride.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/GameManager.h"
#include "core/NewGuid.h"
#include "core/PlayerPrefsHelper.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Raycaster.h"
#include "engine/web/WebRequest.h"
#include "ghosts/GhostManager.h"
#include "ghosts/GhostMetadataFormat.h"
#include "level/LevelManager.h"
#include "menus/LeaderboardLayout.h"
#include "menus/LeaderboardRowScript.h"
#include "menus/LeaderboardScript.h"
#include "menus/MenuWidgets.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "services/DesktopDevice.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;
using json = nlohmann::ordered_json;

bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    engine::Runtime::Get().Frame(1.0 / 60.0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class LeaderboardRaceE2E : public WorldTest {
 protected:
  struct Player {
    std::string dir;
    std::string invite;
    std::string nick;  // as the boards show it
    int32_t distance = 0;
    float time = 0;
    engine::nrbf::Guid ride;  // the best ride's, from its own ghost storage
  };

  void SetUp() override {
    WorldTest::SetUp();
    service = std::make_unique<server::test::RunningService>("");
    origin = "https://127.0.0.1:" + std::to_string(service->port());
    ServiceSettings::Use(ServiceSettings::Address(origin + "/api/simple", service->caCert()));
    ownData = engine::Application::persistentDataPath();
    ownCache = engine::Application::temporaryCachePath();
    root = ownCache + "/race-e2e";
  }
  void TearDown() override {
    harness.reset();
    engine::Runtime::Reset();
    DesktopDevice::SetLaunch({});
    ServiceSettings::Use(ServiceSettings::Offline());
    engine::Application::setPersistentDataPath(ownData);
    engine::Application::setTemporaryCachePath(ownCache);
    engine::PlayerPrefs::Reload();
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    WorldTest::TearDown();
  }

  // This process becomes the player's game: its files, its settings, a
  // started client (opened with `url` when given).
  void Boot(const Player& p, std::optional<std::string> url = std::nullopt) {
    harness.reset();
    engine::Runtime::Reset();
    engine::Application::setPersistentDataPath(p.dir + "/data");
    engine::Application::setTemporaryCachePath(p.dir + "/cache");
    engine::files::CreateDirectories(p.dir + "/data");
    engine::PlayerPrefs::Reload();
    DesktopDevice::SetLaunch({std::move(url), false});
    engine::Runtime::Reset();
    GameObject::Create("ServerManager")->AddComponent<ServerManager>();
    GameManager::ready();
    engine::Runtime::Get().Frame(1.0 / 60.0);
    ServerManager::SendStart();
    ASSERT_TRUE(RunUntil([] { return ServerManager::Initialized(); })) << "the start never finished";
    harness = std::make_unique<UiHarness>();
  }

  Player NewPlayer(const std::string& name) {
    Player p;
    p.dir = root + "/" + name;
    engine::files::CreateDirectories(p.dir + "/data");
    return p;
  }

  // A whole autopilot ride of forest01 by the game executable.
  void RideWithTheGame(Player& p, const std::string& vehicle) {
    const std::string command = std::string("'") + CRAGWAY_EXECUTABLE + "' --headless --level forest01 --vehicle " +
                                vehicle + " --autopilot --exit-after-ride --frames 40000 --service '" + origin +
                                "/api/simple' --service-ca '" + service->caCert() + "' --data-dir '" + p.dir +
                                "/data' --cache-dir '" + p.dir + "/cache' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    ASSERT_EQ(pclose(out), 0) << text;
    const json ride = json::parse(text, nullptr, false);
    ASSERT_TRUE(ride.is_object()) << text;
    p.distance = ride["distance"].get<int32_t>();
    p.time = ride["time"].get<float>();
    const GhostMetadata own =
        GhostMetadataFormat::Read(engine::files::ReadAll(p.dir + "/cache/ghosts/forest01.meta"));
    p.ride = own.ride;
    ASSERT_NO_FATAL_FAILURE(Boot(p));
    p.invite = GameManager::invite().value_or("");
    p.nick = GameManager::nick().value_or("Player " + std::to_string(GameManager::playerId()));
  }

  // The friends tab of forest01 on a canvas of its own, once its rows are in.
  LeaderboardScript* FriendsTab() {
    engine::PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, "friends");
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* canvasObject = GameObject::Create("Canvas");
    canvasObject->setLayer(5);
    canvasObject->AddComponent<engine::RectTransform>();
    auto* canvas = canvasObject->AddComponent<engine::Canvas>();
    auto* scaler = canvasObject->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280, 720};
    scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    canvasObject->AddComponent<engine::GraphicRaycaster>();
    canvas->UpdateRootRect();
    LeaderboardScript* view =
        menu::BuildLeaderboardView(menu::Rect(*canvasObject, "Board", {0, 0}, {610, 560})->gameObject());
    view->setLevel("forest01");
    EXPECT_TRUE(RunUntil([&] { return !Rows(*view).empty(); })) << "the friends board never came";
    return view;
  }
  static std::vector<LeaderboardRowScript*> Rows(LeaderboardScript& view) {
    std::vector<LeaderboardRowScript*> out;
    for (size_t i = 0; i < view.contents->childCount(); ++i) {
      GameObject& g = view.contents->child(i);
      if (auto* r = g.GetComponent<LeaderboardRowScript>(); r && g.activeSelf() && !g.destroyPending()) out.push_back(r);
    }
    return out;
  }
  static std::vector<std::string> Nicks(LeaderboardScript& view) {
    std::vector<std::string> out;
    for (auto* r : Rows(view)) out.push_back(r->row().nick);
    return out;
  }

  std::unique_ptr<server::test::RunningService> service;
  std::unique_ptr<UiHarness> harness;
  std::string origin, ownData, ownCache, root;
};

TEST_F(LeaderboardRaceE2E, FriendsSeeEachOtherAndThePickedRowsGhostRidesNext) {
  Player rover = NewPlayer("rover"), sprinter = NewPlayer("sprinter"), hub = NewPlayer("hub");
  ASSERT_NO_FATAL_FAILURE(RideWithTheGame(rover, "rover"));
  ASSERT_NO_FATAL_FAILURE(RideWithTheGame(sprinter, "sprinter"));
  ASSERT_TRUE(rover.distance != sprinter.distance || rover.time != sprinter.time) << "the two rides must not tie";
  const bool roverFaster =
      rover.distance != sprinter.distance ? rover.distance > sprinter.distance : rover.time < sprinter.time;
  Player& faster = roverFaster ? rover : sprinter;
  Player& slower = roverFaster ? sprinter : rover;

  // The third player takes both invitations and rides a few metres.
  ASSERT_NO_FATAL_FAILURE(Boot(hub, "cragway://i/" + rover.invite));
  ASSERT_NO_FATAL_FAILURE(Boot(hub, "cragway://i/" + sprinter.invite));
  hub.nick = GameManager::nick().value_or("Player " + std::to_string(GameManager::playerId()));
  ASSERT_EQ(ServerManager::Friends().value_or(std::vector<Friend>{}).size(), 2u);
  RideUpload ride;
  ride.ride = NewGuid();
  ride.world = GameManager::settings().levels.front().world->identifier;
  ride.level = "forest01";
  ride.vehicle = "rover";
  ride.upgradeLevels = {1, 1, 1, 1};
  ride.reason = "user";
  ride.score.Progress = 0.02f;
  ride.score.Distance = 6;
  ride.score.Time = 3.5f;
  ServerManager::SendRide(ride, [] { return std::optional<std::vector<uint8_t>>(); });
  ASSERT_TRUE(RunUntil([] { return ServerManager::RideCallsInFlight() == 0; }));

  // The faster friend's tab lists the third player; the third player's lists both friends, faster first.
  ASSERT_NO_FATAL_FAILURE(Boot(faster));
  LeaderboardScript* view = FriendsTab();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Nicks(*view), (std::vector<std::string>{faster.nick, hub.nick}));

  ASSERT_NO_FATAL_FAILURE(Boot(hub));
  view = FriendsTab();
  ASSERT_EQ(Nicks(*view), (std::vector<std::string>{faster.nick, slower.nick, hub.nick}));
  // The service offers the nearest better ride: the slower friend's.
  ASSERT_TRUE(RunUntil([] {
    auto m = GhostManager::GetMetadata("forest01");
    return m && engine::files::Exists(GhostManager::directory() + "/forest01.ghost");
  }));
  EXPECT_EQ(GhostManager::GetMetadata("forest01")->ride, slower.ride);

  LeaderboardRowScript* first = Rows(*view)[0];
  ASSERT_TRUE(first->raceButton->gameObject().activeInHierarchy()) << "the faster friend's ride has a ghost";
  EXPECT_FALSE(Rows(*view)[2]->raceButton->gameObject().activeSelf()) << "the third player's ride has none";
  harness->Click(first->raceButton->gameObject());
  ASSERT_TRUE(RunUntil([] { return GhostManager::GetMetadata("forest01")->ride == GhostManager::chosenRide("forest01"); }));
  EXPECT_EQ(GhostManager::GetMetadata("forest01")->ride, faster.ride);
  EXPECT_FALSE(first->raceButton->IsInteractable()) << "the picked row says so";

  // A later answer offering the slower ride leaves the pick in place.
  ServerManager::instance()->leaderboards.clear();
  ServerManager::instance()->GetLeaderboard("forest01", "global");
  ASSERT_TRUE(RunUntil([] {
    return ServerManager::instance()->leaderboards["forest01-global"].status == Leaderboard::Status::Ready;
  }));
  EXPECT_EQ(GhostManager::GetMetadata("forest01")->ride, faster.ride);

  // The next ride races it.
  GameManager::SelectVehicle(VehicleDescriptor::Find("rover")->vehicle);
  GameManager::SelectLevel(GameManager::settings().levels.front());
  ASSERT_EQ(GameManager::level()->identifier, "forest01");
  engine::SceneManager::LoadSceneNow(GameManager::StartGame());
  LevelManager* level = GameObject::FindObjectOfType<LevelManager>();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(RunUntil([&] { return level->ghostMetadata.has_value(); }, 5));
  EXPECT_EQ(level->ghostMetadata->ride, faster.ride);
  EXPECT_EQ(level->ghostMetadata->nick, faster.nick);
  EXPECT_TRUE(level->ghostPlayer) << "the ghost rides beside the player";
  EXPECT_FALSE(GhostManager::chosenRide("forest01")) << "the pick was for this one ride";
}

}  // namespace
}  // namespace cragway::test
