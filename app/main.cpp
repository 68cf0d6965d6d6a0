// cragway: starts the game windowed, or headless for tests and bots.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Options.h"
#include "core/ProfileDump.h"
#include "level/RideOptions.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Window.h"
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
  if (options->dumpProfile) {
    std::fputs(cragway::DumpStoredProfile().c_str(), stdout);
    return 0;
  }

  if (!options->level.empty() || !options->vehicle.empty()) {
    if (!options->scene.empty()) {
      std::fprintf(stderr, "cragway: --level and --vehicle start through the start-up screen; leave out --scene\n");
      return 2;
    }
    if (auto problem = cragway::RideOptions::Check(options->level, options->vehicle)) {
      std::fprintf(stderr, "cragway: %s\n", problem->c_str());
      return 2;
    }
    cragway::RideOptions::RequestStart(options->level, options->vehicle);
  }

  Application::setHeadless(options->headless);
  Runtime::Reset();
  if (!options->headless) {
    if (!Window::Open(WindowSettings{}, error)) {
      std::fprintf(stderr, "cragway: cannot open the window: %s\n", error.c_str());
      return 2;
    }
  } else if (!options->screenshot.empty()) {
    // Headless pictures still need a GL context: a hidden window on the X display.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
      std::fprintf(stderr, "cragway: --screenshot in headless mode needs an X display (DISPLAY is not set; try xvfb-run)\n");
      return 2;
    }
    if (!Window::OpenHidden(1280, 720, error)) {
      std::fprintf(stderr, "cragway: --screenshot: no GL context: %s\n", error.c_str());
      return 2;
    }
  }

  std::string first = options->scene.empty() ? "Intro" : options->scene;
  if (!options->scene.empty() && !SceneManager::Exists(first)) {
    std::fprintf(stderr, "cragway: no scene named '%s'\n", first.c_str());
    return 2;
  }
  // The first scene must come in whole: the game has nothing to fall back on.
  if (Scene* s = SceneManager::LoadSceneNow(first); !s || !s->loadedWhole()) {
    std::fprintf(stderr, "cragway: the scene '%s' could not be loaded (see the errors above)\n", first.c_str());
    if (options->exitAfterRide) std::printf("{\"level\":null,\"reason\":\"error\",\"scene\":\"%s\"}\n", first.c_str());
    Runtime::Reset();
    Window::Close();
    return 1;
  }
  cragway::RideOptions::Install(options->autopilot, options->exitAfterRide);

  if (options->headless) {
    Runtime::Get().Run(options->frames, 1.0 / 60.0);
  } else {
    Runtime::Get().Run(options->frames, 0, [] { return Window::instance()->WaitNextFrame(); });
  }
  int status = Application::exitCode();
  if (!options->screenshot.empty() && !ScreenCapture::SaveLastFrame(options->screenshot, error)) {
    std::fprintf(stderr, "cragway: --screenshot: %s\n", error.c_str());
    status = status ? status : 1;
  }
  Application::NotifyQuit();
  PlayerPrefs::Save();
  Runtime::Reset();
  Window::Close();
  return status;
}
