// Windowed frames of real level scenes with their scenery (the two parallax
// layers, props, leaves, the windmill, distance signs and crates) at
// 1280 x 720 on the GL renderer, in a shown window without vertical sync:
// the CPU time of a whole frame (simulation, scenery behaviours, visibility,
// draw-list building, GL submission and showing it) and the draw calls it
// took, in the middle of an autopilot ride. The CPU column is the main
// thread's unless the name says all threads (a software renderer's worker
// threads included); "kept" frames are drawn off screen and copied to the
// window, as for screenshots. The floor case opens the same window and only
// clears and shows it: what the renderer costs before anything is drawn.
#include <benchmark/benchmark.h>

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
#include "engine/render/RenderDevice.h"
#include "engine/render/Window.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/Autopilot.h"
#include "level/LevelManager.h"
#include "services/ServiceProviders.h"

using namespace engine;

namespace {

std::string TempRoot() {
  static std::string root = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cragway-scenery-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return root;
}

// Starts `level` with `vehicle` and drives `seconds` into it; false when the
// level never started.
bool StartRide(const std::string& level, const std::string& vehicle, double seconds) {
  cragway::Utility::IO([] { files::Remove(cragway::Utility::DataFilePath("data")); });
  PlayerPrefs::DeleteAll();
  cragway::RegisterServiceProviders();
  Runtime::Reset();
  SceneManager::LoadSceneNow("Intro");
  GameObject::FindObjectOfType<cragway::Intro>(true)->RequestStart({level, vehicle});
  GameObject* driver = GameObject::Create("Autopilot");
  driver->AddComponent<cragway::Autopilot>();
  GameObject::DontDestroyOnLoad(driver);
  Ref<cragway::LevelManager> manager;
  for (int frame = 0; frame < 60 * 30 && !manager; ++frame) {
    Runtime::Get().Frame(1.0 / 60);
    manager.reset(GameObject::FindObjectOfType<cragway::LevelManager>());
  }
  for (int frame = 0; manager && frame < static_cast<int>(seconds * 60); ++frame) Runtime::Get().Frame(1.0 / 60);
  return static_cast<bool>(manager);
}

// The benchmark's shown 1280 x 720 window without vertical sync; null (and
// the case skipped) without a display.
Window* OpenBenchWindow(benchmark::State& state, bool keepFrames) {
  std::string error;
  const char* display = std::getenv("DISPLAY");
  WindowSettings settings;
  settings.width = 1280;
  settings.height = 720;
  settings.vsync = false;
  settings.installInput = false;
  settings.keepLastFrame = keepFrames;
  Window* w = display && *display ? Window::Open(settings, error) : nullptr;
  if (!w) {
    state.SkipWithError(("no GL context: " + (error.empty() ? std::string("DISPLAY unset") : error)).c_str());
    return nullptr;
  }
  w->SetSize(1280, 720);
  return w;
}

void BM_SceneryFrameGl(benchmark::State& state, const char* level, const char* vehicle, bool keepFrames = false) {
  if (!OpenBenchWindow(state, keepFrames)) return;
  Application::setHeadless(false);
  Application::setPersistentDataPath(TempRoot() + "/data");
  Application::setTemporaryCachePath(TempRoot() + "/cache");
  PlayerPrefs::Reload();
  LogCapture quiet;
  if (!StartRide(level, vehicle, 8)) {
    state.SkipWithError("the level did not start");
    return;
  }
  RenderStats last;
  double drawCalls = 0, frames = 0, maxDrawCalls = 0;
  for (auto _ : state) {
    Runtime::Get().Frame(1.0 / 60);
    last = RenderDevice::current()->stats();
    drawCalls += last.drawCalls;
    maxDrawCalls = std::max<double>(maxDrawCalls, last.drawCalls);
    ++frames;
  }
  state.counters["drawCalls"] = frames ? drawCalls / frames : 0;
  state.counters["maxDrawCalls"] = maxDrawCalls;
  state.counters["batches"] = last.batches;
  Runtime::Reset();
  Window::Close();  // the next case opens its own
  Application::setHeadless(true);
  std::error_code ec;
  std::filesystem::remove_all(TempRoot(), ec);
}
// The renderer's floor: the window cleared and shown, no scene.
void BM_SceneryFrameGlFloor(benchmark::State& state) {
  Window* w = OpenBenchWindow(state, false);
  if (!w) return;
  RenderDevice* device = RenderDevice::current();
  for (auto _ : state) {
    device->BeginFrame(w->drawableWidth(), w->drawableHeight());
    device->EndFrame();
  }
  state.counters["drawCalls"] = device->stats().drawCalls;
  Window::Close();
}
BENCHMARK(BM_SceneryFrameGlFloor)
    ->Name("BM_SceneryFrameGl/floor_clear_show_all_threads")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->MeasureProcessCPUTime();

BENCHMARK_CAPTURE(BM_SceneryFrameGl, forest04_dirtbike, "forest04", "dirtbike")->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_SceneryFrameGl, canyon03_rover, "canyon03", "rover")->Unit(benchmark::kMillisecond)->Iterations(600);
// The same frame with the CPU time of the whole process: the software
// rasteriser's worker threads included.
BENCHMARK_CAPTURE(BM_SceneryFrameGl, forest04_dirtbike_all_threads, "forest04", "dirtbike")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_SceneryFrameGl, canyon03_rover_all_threads, "canyon03", "rover")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_SceneryFrameGl, glacier08_crystal, "glacier08", "crystal")->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_SceneryFrameGl, glacier08_crystal_all_threads, "glacier08", "crystal")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_SceneryFrameGl, forest04_dirtbike_kept_all_threads, "forest04", "dirtbike", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->MeasureProcessCPUTime();

}  // namespace
