// A whole headless ride of "forest01" driven by the built-in driver, start-up
// included: simulated seconds per wall-clock second (goal: 1,000 or more)
// and the process's peak memory. Also "canyon08" with the hovercraft: the
// longest canyon ride, over two pools of water and three of oil; and the
// heaviest glacier level, "glacier08" (five rope bridges of planks,
// collapsing platforms, flags and props), in the vehicle it is meant for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

#include "bench/level/AutopilotRide.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics2d/Physics2D.h"

using namespace engine;

namespace {

void AutopilotRide(benchmark::State& state, const char* levelName, const char* vehicle) {
  cragway::bench::UseBenchFolders();
  LogCapture quiet;  // the ride's own log lines are not part of the figures
  Physics2D::setStepTiming(true);
  const double physicsBefore = Physics2D::stepSeconds();
  double simulated = 0, wall = 0, rideSimulated = 0, rideWall = 0;
  int finishes = 0, rides = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    cragway::bench::ForgetPlayer();
    const cragway::bench::RideResult r = cragway::bench::Ride(levelName, vehicle);
    simulated += r.simulated;
    rideWall += r.rideWall;
    rideSimulated += r.rideSimulated;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    finishes += r.finished ? 1 : 0;
    ++rides;
  }
  const double physics = Physics2D::stepSeconds() - physicsBefore;
  Physics2D::setStepTiming(false);
  Runtime::Reset();
  cragway::bench::RemoveBenchFolders();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated / wall : 0;
  // The ride alone, from the level's first frame to its end.
  state.counters["ride_only_sim_s_per_wall_s"] = rideWall > 0 ? rideSimulated / rideWall : 0;
  state.counters["sim_s_per_ride"] = rides ? simulated / rides : 0;
  state.counters["finished_share"] = rides ? static_cast<double>(finishes) / rides : 0;
  // The physics engine's own world step: its share of the wall time, and the
  // speed a ride would reach if nothing else of a frame cost anything.
  state.counters["physics_step_share"] = wall > 0 ? physics / wall : 0;
  state.counters["physics_step_only_sim_s_per_wall_s"] = physics > 0 ? simulated / physics : 0;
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
