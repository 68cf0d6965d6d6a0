// The menu scene headless: opening "Main" (scene load and the interface
// built, through the first frame; goal under 300 ms; warm and with no picture cached) and one menu frame
// with the pointer moving over the level buttons (goal 2 ms CPU or less).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/input/Input.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/ServiceProviders.h"

using namespace engine;

namespace {

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string tmpl = (std::filesystem::temp_directory_path() / "cragway-menu-bench-XXXXXX").string();
  const std::string root = mkdtemp(tmpl.data());
  Application::setPersistentDataPath(root + "/data");
  Application::setTemporaryCachePath(root + "/cache");
  Application::setHeadless(true);
  Log::SetMinimumLevel(LogLevel::Error);
  PlayerPrefs::DeleteAll();
  cragway::RegisterServiceProviders();
}

void BM_MenuOpens(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    Runtime::Reset();
    SceneManager::LoadSceneNow("Main");
    Runtime::Get().Frame(1.0 / 60.0);
  }
  Runtime::Reset();
}
BENCHMARK(BM_MenuOpens)->Unit(benchmark::kMillisecond);

// The same with nothing cached: every picture read from its file again (the
// first menu after start-up).
void BM_MenuOpensCold(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    Runtime::Reset();
    Texture2D::ClearCache();
    SceneManager::LoadSceneNow("Main");
    Runtime::Get().Frame(1.0 / 60.0);
    if (!GameObject::Find("Menu Canvas")) state.SkipWithError("the menu was not built");
  }
  Runtime::Reset();
}
BENCHMARK(BM_MenuOpensCold)->Unit(benchmark::kMillisecond);

void BM_MenuFrame(benchmark::State& state) {
  Prepare();
  Runtime::Reset();
  ScriptedInput& input = ScriptedInput::Install();
  SceneManager::LoadSceneNow("Main");
  for (int i = 0; i < 10; ++i) Runtime::Get().Frame(1.0 / 60.0);
  float x = 200;
  for (auto _ : state) {
    x = x > 1100 ? 200 : x + 7;
    input.MovePointer({x, 400});
    Runtime::Get().Frame(1.0 / 60.0);
  }
  Input::SetBackend(nullptr);
  Runtime::Reset();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
