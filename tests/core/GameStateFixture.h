#pragma once

// Shared pieces of the game-state tests: recording stand-ins for the outside
// services, a save counter that watches the data directory, and a fixture
// with a small catalog (levels A, B in world w1 and C in w2; vehicles
// "free", "coin", "gem" and "early").

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CatalogResources.h"
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/core/SceneIO.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {

struct FakeOnline final : IOnlineClient {
  std::vector<std::pair<std::string, Price>> levelsBought;
  std::vector<std::string> vehiclesReported;            // BuyVehicle without a callback
  std::vector<std::pair<std::string, std::function<void(bool)>>> vehiclePurchases;  // awaiting an answer
  std::vector<std::pair<RideUpload, GhostBytesSource>> rides;
  std::vector<nlohmann::json> auths;

  void BuyLevel(const std::string& level, const Price& price) override { levelsBought.emplace_back(level, price); }
  void BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) override {
    if (callback) vehiclePurchases.emplace_back(vehicle, std::move(callback));
    else vehiclesReported.push_back(vehicle);
  }
  void SendRide(const RideUpload& ride, GhostBytesSource ghost) override { rides.emplace_back(ride, std::move(ghost)); }
  void Auth(const nlohmann::json& signIn) override { auths.push_back(signIn); }
};

struct FakeGamesService final : IGamesService {
  bool active = false;
  bool authenticated = false;
  int activations = 0;
  std::string code = "code-1";
  std::vector<bool> signInRequests;  // the `silent` argument of each
  std::function<void(bool)> pendingSignIn;
  std::vector<std::pair<std::string, double>> progress;

  void Activate() override {
    ++activations;
    active = true;
  }
  bool isActive() const override { return active; }
  bool isAuthenticated() const override { return authenticated; }
  void Authenticate(bool silent, std::function<void(bool)> done) override {
    signInRequests.push_back(silent);
    pendingSignIn = std::move(done);
  }
  std::string GetServerAuthCode() override { return code; }
  void GetAnotherServerAuthCode(bool, std::function<void(std::string)> done) override { done(code); }
  void ReportProgress(const std::string& achievement, double percent) override {
    progress.emplace_back(achievement, percent);
  }
};

struct FakeDevice final : IDeviceQueries {
  bool tv = false;
  bool gamesService = false;
  bool isAndroidTV() override { return tv; }
  bool isGooglePlayServicesAvailable() override { return gamesService; }
};

// The remote configuration in force: the built-in values until a test changes them.
struct FakeConfig final : IRemoteConfigurationSource {
  RemoteConfiguration values;
  RemoteConfiguration remoteConfiguration() const override { return values; }
};

// Counts completed saves of the profile: each one closes the written
// temporary file and renames it to "data". Both events are watched so that
// no two queued events are alike (the kernel merges repeated ones).
class SaveCounter {
 public:
  SaveCounter() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, Utility::dataPath().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~SaveCounter() { close(fd_); }
  int count() {
    alignas(inotify_event) char buf[4096];
    while (true) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if ((e->mask & IN_MOVED_TO) && e->len && std::strcmp(e->name, "data") == 0) ++count_;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return count_;
  }

 private:
  int fd_ = -1;
  int count_ = 0;
};

inline nlohmann::json VehicleTemplate(const std::string& id, int price, int gems, int early,
                                      const std::string& achievement = "") {
  return {{"name", id},
          {"components",
           {{{"type", "VehicleIdentity"},
             {"identifier", id},
             {"price", price},
             {"priceGems", gems},
             {"earlyAccessPrice", early},
             {"gameServicesUnlockAchievement", achievement}}}}};
}

// The facade's instance, for looking at the profile itself.
struct Access : GameManager {
  static GameManagerImpl& Get() { return instance(); }
};

class GameStateTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetStorage();
    RegisterTemplates();
    CatalogResources::Register("GameSettings", Catalog({"A", "B", "C"}));
    online = std::make_shared<FakeOnline>();
    games = std::make_shared<FakeGamesService>();
    device = std::make_shared<FakeDevice>();
    config = std::make_shared<FakeConfig>();
    InstallServices();
  }
  void TearDown() override {
    WorldTest::TearDown();
    CatalogResources::ClearRegistered();
    ResetStorage();
  }
  // The fakes in force; Runtime::Reset puts the stand-ins back.
  virtual void InstallServices() {
    GameServices::SetOnline(online);
    GameServices::SetGamesService(games);
    GameServices::SetDevice(device);
    GameServices::SetRemoteConfiguration(config);
  }

  // A catalog whose levels are the given identifiers; the last one is in world w2.
  static nlohmann::json Catalog(const std::vector<std::string>& levels) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < levels.size(); ++i)
      list.push_back({{"identifier", levels[i]},
                      {"world", i + 1 == levels.size() ? "w2" : "w1"},
                      {"label", std::to_string(i + 1)}});
    return {{"freeVehicle", "Vehicles/free"},
            {"worlds",
             {{{"identifier", "w1"}, {"gameServicesUnlockAchievement", "ach.w1"}}, {{"identifier", "w2"}}}},
            {"levels", list}};
  }

  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::files::Remove(Utility::DataFilePath("data.bak"));
    engine::PlayerPrefs::DeleteAll();
  }

  // Simulates a restart: the world is emptied and the next use makes a new
  // manager. The new run has the same (fake) services.
  void Restart() {
    engine::Runtime::Reset();
    RegisterTemplates();
    InstallServices();
  }
  // Registered templates are forgotten with the world.
  static void RegisterTemplates() {
    engine::Prefab::Register("Vehicles/free", VehicleTemplate("free", 0, 0, 0, "ach.free"));
    engine::Prefab::Register("Vehicles/coin", VehicleTemplate("coin", 20000, 0, 0));
    engine::Prefab::Register("Vehicles/gem", VehicleTemplate("gem", 500, 10, 0));
    engine::Prefab::Register("Vehicles/early", VehicleTemplate("early", 0, 0, 8));
  }

  static const VehicleIdentity& Vehicle(const std::string& id) {
    return *engine::Prefab::Require("Vehicles/" + id).root().GetComponent<VehicleIdentity>();
  }
  static const Level& CatalogLevel(const std::string& id) {
    for (const Level& l : GameManager::settings().levels)
      if (l.identifier == id) return l;
    throw std::runtime_error("no level " + id);
  }
  static PlayerData& Profile() { return Manager().playerData(); }
  static GameManagerImpl& Manager() { return Access::Get(); }

  std::shared_ptr<FakeOnline> online;
  std::shared_ptr<FakeGamesService> games;
  std::shared_ptr<FakeDevice> device;
  std::shared_ptr<FakeConfig> config;
};

}  // namespace cragway::test
