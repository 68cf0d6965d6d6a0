// Main-thread cost of one online client call: building the event body
// (device information included), serialising it, creating and queueing the
// request and starting its routine; then the frame that hands over the
// completion and resumes the routine. The service is the embedded one (the
// game's default), so every request gets a real answer; its round trip runs
// off the main thread and is not counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/GameManager.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/web/WebRequest.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_ClientEventMainThreadCost(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "cragway-client-bench").string();
  std::filesystem::remove_all(dir);
  Application::setHeadless(true);
  Application::setPersistentDataPath(dir + "/data");
  Application::setTemporaryCachePath(dir + "/cache");
  Runtime::Reset();
  cragway::ServiceSettings::Use(cragway::ServiceSettings::Embedded());
  GameObject::Create("ServerManager")->AddComponent<cragway::ServerManager>();
  cragway::GameManager::ready();
  // The start exchange first: the embedded service is up and knows the player.
  cragway::ServerManager::SendStart();
  const auto bound = Clock::now() + std::chrono::seconds(20);
  while (!cragway::ServerManager::Initialized() && Clock::now() < bound) {
    Runtime::Get().Frame(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!cragway::ServerManager::Initialized()) state.SkipWithError("the embedded service did not answer");

  double callSeconds = 0, frameSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    cragway::ServerManager::LogEvent("ad.show", 0, nlohmann::ordered_json{{"placement", "freeGift"}});
    auto t1 = Clock::now();
    const auto wait = Clock::now() + std::chrono::seconds(10);
    while (WebRequests::pendingCompletions() < 1 && WebRequests::inFlight() > 0 && Clock::now() < wait)
      std::this_thread::yield();
    auto t2 = Clock::now();
    Runtime::Get().Frame(1.0 / 60.0);  // dispatches the completion, resumes the routine
    auto t3 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1) + Seconds(t2, t3));
    callSeconds += Seconds(t0, t1);
    frameSeconds += Seconds(t2, t3);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["call_us"] = callSeconds * 1e6 / n;
  state.counters["frame_us"] = frameSeconds * 1e6 / n;  // the whole (nearly empty) frame
  Runtime::Reset();
  std::filesystem::remove_all(dir);
}
// Each iteration waits for a loopback round trip, so the count is fixed.
BENCHMARK(BM_ClientEventMainThreadCost)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

namespace {

// The same call without a service (offline): what building the body and
// starting the routine cost by themselves, without the request.
void BM_ClientEventBodyOnly(benchmark::State& state) {
  Application::setHeadless(true);
  Runtime::Reset();
  cragway::ServiceSettings::Use(cragway::ServiceSettings::Offline());
  GameObject::Create("ServerManager")->AddComponent<cragway::ServerManager>();
  cragway::GameManager::ready();
  for (auto _ : state)
    cragway::ServerManager::LogEvent("ad.show", 0, nlohmann::ordered_json{{"placement", "freeGift"}});
  Runtime::Reset();
}
BENCHMARK(BM_ClientEventBodyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
