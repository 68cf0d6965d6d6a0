// A whole headless ride of "forest01" driven by the built-in driver, start-up
// included: simulated seconds per wall-clock second (goal: 1,000 or more)
// and the process's peak memory. Also "canyon08" with the hovercraft: the
// longest canyon ride, over two pools of water and three of oil; and the
// heaviest glacier level, "glacier08" (five rope bridges of planks,
// collapsing platforms, flags and props), in the vehicle it is meant for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Intro.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/Autopilot.h"
#include "level/LevelManager.h"
#include "services/ServiceProviders.h"

using namespace engine;

namespace {

// The profile and ghost files go to a memory file system when there is one:
// each ride saves them durably (about ten fsyncs), and how long a disk takes
// to flush depends on the machine's other work, not on the game. Set
// CRAGWAY_BENCH_ON_DISK=1 to measure with the system's temporary folder.
std::string TempRoot() {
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

// One ride from a fresh profile; returns the simulated seconds it took.
// `rideWall` and `rideSimulated` get the part from the level's first frame
// on, without the start-up (scene loads and activation).
double Ride(const char* levelName, const char* vehicle, bool& finished, double& rideWall, double& rideSimulated) {
  // A new player: no profile and no ghosts of earlier rides.
  cragway::Utility::IO([] { files::Remove(cragway::Utility::DataFilePath("data")); });
  std::filesystem::remove_all(std::filesystem::path(Application::temporaryCachePath()) / "ghosts");
  PlayerPrefs::DeleteAll();
  cragway::RegisterServiceProviders();  // as main does: audio and localized texts
  Runtime::Reset();
  SceneManager::LoadSceneNow("Intro");
  GameObject::FindObjectOfType<cragway::Intro>(true)->RequestStart({levelName, vehicle});
  GameObject* driver = GameObject::Create("Autopilot");
  driver->AddComponent<cragway::Autopilot>();
  GameObject::DontDestroyOnLoad(driver);
  const double dt = 1.0 / 60.0;
  double simulated = 0;
  finished = false;
  Ref<cragway::LevelManager> level;
  std::chrono::steady_clock::time_point rideStart;
  double simulatedAtStart = 0;
  for (int frame = 0; frame < 60 * 600; ++frame) {
    Runtime::Get().Frame(dt);
    simulated += dt;
    if (!level) {
      level.reset(GameObject::FindObjectOfType<cragway::LevelManager>());
      if (level) {
        rideStart = std::chrono::steady_clock::now();
        simulatedAtStart = simulated;
      }
    }
    if (level && !level->playing()) {
      finished = level->endReason == "finish";
      break;
    }
  }
  if (level || simulatedAtStart > 0) {
    rideWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - rideStart).count();
    rideSimulated = simulated - simulatedAtStart;
  }
  return simulated;
}

void AutopilotRide(benchmark::State& state, const char* levelName, const char* vehicle) {
  Application::setHeadless(true);
  Application::setPersistentDataPath(TempRoot() + "/data");
  Application::setTemporaryCachePath(TempRoot() + "/cache");
  PlayerPrefs::Reload();
  LogCapture quiet;  // the ride's own log lines are not part of the figures
  double simulated = 0, wall = 0, rideSimulated = 0, rideWall = 0;
  int finishes = 0, rides = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bool finished = false;
    double oneRideWall = 0, oneRideSimulated = 0;
    simulated += Ride(levelName, vehicle, finished, oneRideWall, oneRideSimulated);
    rideWall += oneRideWall;
    rideSimulated += oneRideSimulated;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    finishes += finished ? 1 : 0;
    ++rides;
  }
  Runtime::Reset();
  std::error_code ec;
  std::filesystem::remove_all(TempRoot(), ec);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated / wall : 0;
  // The ride alone, from the level's first frame to its end.
  state.counters["ride_only_sim_s_per_wall_s"] = rideWall > 0 ? rideSimulated / rideWall : 0;
  state.counters["sim_s_per_ride"] = rides ? simulated / rides : 0;
  state.counters["finished_share"] = rides ? static_cast<double>(finishes) / rides : 0;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// CRAGWAY_BENCH_RIDES sets the number of rides (fewer for a profiler run).
int Rides() {
  const char* v = std::getenv("CRAGWAY_BENCH_RIDES");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 10;
}
void BM_AutopilotRideForest01(benchmark::State& state) { AutopilotRide(state, "forest01", ""); }
void BM_AutopilotRideCanyon08Hovercraft(benchmark::State& state) { AutopilotRide(state, "canyon08", "hovercraft"); }
void BM_AutopilotRideGlacier08(benchmark::State& state) { AutopilotRide(state, "glacier08", "crystal"); }
BENCHMARK(BM_AutopilotRideForest01)->Unit(benchmark::kMillisecond)->Iterations(Rides());
BENCHMARK(BM_AutopilotRideCanyon08Hovercraft)->Unit(benchmark::kMillisecond)->Iterations(Rides());
BENCHMARK(BM_AutopilotRideGlacier08)->Unit(benchmark::kMillisecond)->Iterations(Rides());

}  // namespace
