// cragway: starts the game windowed, or headless for tests and bots.
#include <cstdio>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/storage/PlayerPrefs.h"

using namespace engine;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = cragway::app::ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "cragway: %s\n%s", error.c_str(), cragway::app::UsageText().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(cragway::app::UsageText().c_str(), stdout);
    return 0;
  }
  if (!options->dataDir.empty()) Application::setPersistentDataPath(options->dataDir);
  if (!options->cacheDir.empty()) Application::setTemporaryCachePath(options->cacheDir);

  if (!options->headless) {
    std::fprintf(stderr, "cragway: the window backend is missing in this build; run with --headless\n");
    return 2;
  }
  Application::setHeadless(true);
  Runtime::Reset();

  std::string first = options->scene.empty() ? "Intro" : options->scene;
  if (SceneManager::Exists(first)) {
    SceneManager::LoadSceneNow(first);
  } else if (!options->scene.empty()) {
    std::fprintf(stderr, "cragway: no scene named '%s'\n", first.c_str());
    return 2;
  } else {
    Log::Warning("No start-up scene yet; running an empty scene");
  }

  Runtime::Get().Run(options->frames, 1.0 / 60.0);
  Application::NotifyQuit();
  PlayerPrefs::Save();
  Runtime::Reset();
  return Application::exitCode();
}
