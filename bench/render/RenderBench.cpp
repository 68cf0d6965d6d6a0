// A ride-like frame: 2,000-point terrain, 60 sprites, 200 particles and two
// texts. Reports the CPU time of a whole frame (simulation, visibility,
// draw-list building and GL submission) and the draw calls it took.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/Window.h"
#include "tests/engine/render/RideScene.h"

using namespace engine;

namespace {

// Runs one frame before any timing, so that work done only on a new scene's first frame stays out
// of the results.
void Setup() {
  Application::setHeadless(true);
  Runtime::Reset();
  cragway::test::BuildRideScene(2000, 60, 200);
  Runtime::Get().Frame(1.0 / 60.0);
}

void BM_RideFrameGl(benchmark::State& state) {
  std::string error;
  const char* display = std::getenv("DISPLAY");
  // A missing or empty DISPLAY skips the open and leaves error empty, which is how the message
  // below tells that case from a window that failed to open.
  Window* w = display && *display ? Window::OpenHidden(1280, 720, error) : nullptr;
  if (!w) {
    state.SkipWithError(("no GL context: " + (error.empty() ? std::string("DISPLAY unset") : error)).c_str());
    return;
  }
  w->SetSize(1280, 720);
  Setup();
  RenderStats last;
  for (auto _ : state) {
    Runtime::Get().Frame(1.0 / 60.0);
    // Overwritten each time, so the counters describe the last frame, not an average.
    last = RenderDevice::current()->stats();
  }
  state.counters["drawCalls"] = last.drawCalls;
  state.counters["batches"] = last.batches;
  state.counters["triangles"] = last.triangles;
  Runtime::Reset();
}
BENCHMARK(BM_RideFrameGl)->Unit(benchmark::kMillisecond);

void BM_RideFrameHeadless(benchmark::State& state) {
  // Takes the device away so that the frame runs without GL submission, and puts it back at the
  // end for whatever runs next. With none installed there is nothing to restore.
  RenderDevice* saved = RenderDevice::current();
  RenderDevice::Install(nullptr);
  Setup();
  for (auto _ : state) Runtime::Get().Frame(1.0 / 60.0);
  Runtime::Reset();
  if (saved) RenderDevice::Install(saved);
}
BENCHMARK(BM_RideFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_RideDrawList(benchmark::State& state) {
  Setup();
  RenderQueueBuilder out;
  // Dereferenced in the loop, so the scene from Setup must contain a main camera.
  Camera* cam = Camera::main();
  for (auto _ : state) {
    RenderWorld::Get().BuildDrawList(*cam, out);
    benchmark::DoNotOptimize(out.items.data());
  }
  state.counters["items"] = static_cast<double>(out.items.size());
  Runtime::Reset();
}
BENCHMARK(BM_RideDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
