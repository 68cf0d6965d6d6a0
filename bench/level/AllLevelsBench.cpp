// Every level of the catalog, in play order, ridden headless by the built-in
// driver in one process, one after the other, as one player: each in the
// vehicle its level source is meant for (the first of "meantFor"; the free
// vehicle where the source names none). Reports how many were finished and
// the whole run's simulated seconds per wall-clock second, start-ups
// included; the label names any level that was not finished.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/level/AutopilotRide.h"
#include "core/GameSettings.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

using namespace engine;

namespace {

struct PlannedRide {
  std::string level, vehicle;
};

std::vector<PlannedRide> EveryLevel() {
  const cragway::GameSettings catalog = cragway::GameSettings::Load();
  std::string freeVehicle = catalog.freeVehicle.name;
  if (const size_t slash = freeVehicle.rfind('/'); slash != std::string::npos) freeVehicle.erase(0, slash + 1);
  const std::filesystem::path sources =
      std::filesystem::path(Application::assetsPath()) / ".." / "tools" / "leveltool" / "levels";
  std::vector<PlannedRide> out;
  for (const cragway::Level& level : catalog.levels) {
    if (!level.playable()) continue;
    std::ifstream in(sources / (level.identifier + ".json"));
    const nlohmann::json src = nlohmann::json::parse(in, nullptr, false);
    std::string vehicle = freeVehicle;
    if (src.is_object() && src.contains("meantFor") && src["meantFor"].is_array() && !src["meantFor"].empty() &&
        src["meantFor"][0].is_string())
      vehicle = src["meantFor"][0].get<std::string>();
    out.push_back({level.identifier, vehicle});
  }
  return out;
}

void BM_AllLevelsOneRun(benchmark::State& state) {
  cragway::bench::UseBenchFolders();
  std::vector<PlannedRide> plan;
  try {
    plan = EveryLevel();
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("catalog: ") + e.what()).c_str());
    return;
  }
  LogCapture quiet;  // the rides' own log lines are not part of the figures
  double simulated = 0, wall = 0, rideSimulated = 0, rideWall = 0;
  int finished = 0, levels = 0;
  std::string unfinished;
  for (auto _ : state) {
    cragway::bench::ForgetPlayer();  // each run is one new player's
    finished = 0;
    unfinished.clear();
    auto t0 = std::chrono::steady_clock::now();
    for (const PlannedRide& ride : plan) {
      const cragway::bench::RideResult r = cragway::bench::Ride(ride.level, ride.vehicle);
      simulated += r.simulated;
      rideSimulated += r.rideSimulated;
      rideWall += r.rideWall;
      if (r.finished) ++finished;
      else unfinished += (unfinished.empty() ? "" : " ") + ride.level + "/" + ride.vehicle;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    levels = static_cast<int>(plan.size());
  }
  Runtime::Reset();
  cragway::bench::RemoveBenchFolders();
  state.counters["levels"] = levels;
  state.counters["levels_finished"] = finished;
  state.counters["sim_s_per_run"] = state.iterations() ? simulated / static_cast<double>(state.iterations()) : 0;
  state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated / wall : 0;
  state.counters["ride_only_sim_s_per_wall_s"] = rideWall > 0 ? rideSimulated / rideWall : 0;
  if (!unfinished.empty()) state.SetLabel("not finished: " + unfinished);
}
BENCHMARK(BM_AllLevelsOneRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
