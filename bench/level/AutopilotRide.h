// A headless ride driven by the built-in driver, started as the start-up
// screen starts a chosen level, for the ride benchmarks of this folder.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Intro.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/Autopilot.h"
#include "level/LevelManager.h"
#include "services/ServiceProviders.h"

namespace cragway::bench {

// The profile and ghost files go to a memory file system when there is one:
// each ride saves them durably (about ten fsyncs), and how long a disk takes
// to flush depends on the machine's other work, not on the game. Set
// CRAGWAY_BENCH_ON_DISK=1 to measure with the system's temporary folder.
inline std::string TempRoot() {
  static std::string root = [] {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::error_code ec;
    if (!std::getenv("CRAGWAY_BENCH_ON_DISK") && std::filesystem::is_directory("/dev/shm", ec) &&
        access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    std::string tmpl = (base / "cragway-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return root;
}

// Headless, with the data and cache folders under TempRoot().
inline void UseBenchFolders() {
  engine::Application::setHeadless(true);
  engine::Application::setPersistentDataPath(TempRoot() + "/data");
  engine::Application::setTemporaryCachePath(TempRoot() + "/cache");
  engine::PlayerPrefs::Reload();
}

inline void RemoveBenchFolders() {
  std::error_code ec;
  std::filesystem::remove_all(TempRoot(), ec);
}

// A new player: no profile, no settings and no ghosts of earlier rides.
inline void ForgetPlayer() {
  Utility::IO([] { engine::files::Remove(Utility::DataFilePath("data")); });
  std::filesystem::remove_all(std::filesystem::path(engine::Application::temporaryCachePath()) / "ghosts");
  engine::PlayerPrefs::DeleteAll();
}

struct RideResult {
  bool finished = false;
  double simulated = 0;      // from the start-up screen to the ride's end
  double rideSimulated = 0;  // from the level's first frame on
  double rideWall = 0;       // the wall-clock seconds of that part
};

// Starts `level` in `vehicle` (empty: the player's current one) from the
// start-up screen, as main does, and drives it until the ride ends or ten
// simulated minutes pass, in frames of 1/60 s like the headless game.
inline RideResult Ride(const std::string& level, const std::string& vehicle) {
  using namespace engine;
  RegisterServiceProviders();  // as main does: audio and localized texts
  Runtime::Reset();
  SceneManager::LoadSceneNow("Intro");
  GameObject::FindObjectOfType<Intro>(true)->RequestStart({level, vehicle});
  GameObject* driver = GameObject::Create("Autopilot");
  driver->AddComponent<Autopilot>();
  GameObject::DontDestroyOnLoad(driver);
  const double dt = 1.0 / 60.0;
  RideResult r;
  Ref<LevelManager> manager;
  std::chrono::steady_clock::time_point rideStart;
  double simulatedAtStart = 0;
  for (int frame = 0; frame < 60 * 600; ++frame) {
    Runtime::Get().Frame(dt);
    r.simulated += dt;
    if (!manager) {
      manager.reset(GameObject::FindObjectOfType<LevelManager>());
      if (manager) {
        rideStart = std::chrono::steady_clock::now();
        simulatedAtStart = r.simulated;
      }
    }
    if (manager && !manager->playing()) {
      r.finished = manager->endReason == "finish";
      break;
    }
  }
  if (manager || simulatedAtStart > 0) {
    r.rideWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - rideStart).count();
    r.rideSimulated = r.simulated - simulatedAtStart;
  }
  return r;
}

}  // namespace cragway::bench
