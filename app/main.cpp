// cragway: starts the game windowed, or headless for tests and bots.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/InputScript.h"
#include "app/Options.h"
#include "core/ProfileDump.h"
#include "ads/MonetizationManager.h"
#include "ads/Register.h"
#include "core/DisplaySettings.h"
#include "core/Register.h"
#include "engine/anim/Register.h"
#include "engine/audio/Register.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Register.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/Register.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Window.h"
#include "engine/storage/DataDirLock.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Register.h"
#include "engine/web/Register.h"
#include "ghosts/Register.h"
#include "level/HouseSpots.h"
#include "level/Register.h"
#include "level/RideOptions.h"
#include "menus/Register.h"
#include "online/Register.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "services/DesktopDevice.h"
#include "services/Register.h"
#include "vehicles/Register.h"
#include "world/Register.h"

using namespace engine;

// Every library's component types and systems, each after the libraries it
// builds on (the tests register the same way, see tests/support).
static void RegisterLibraries() {
  engine::RegisterCore();
  engine::RegisterInput();
  engine::RegisterPhysics2D();
  engine::RegisterRender();
  engine::RegisterAnim();
  engine::RegisterUi();
  engine::RegisterAudio();
  engine::RegisterWeb();
  cragway::RegisterCore();
  cragway::RegisterServices();
  cragway::RegisterOnline();
  cragway::RegisterVehicles();
  cragway::RegisterGhosts();
  cragway::RegisterWorld();
  cragway::RegisterAds();
  cragway::RegisterLevel();
  cragway::RegisterMenus();
}

namespace {

// Longest wait for another game on a data directory given with --data-dir.
constexpr std::chrono::seconds kDataDirWait{120};
// Longest wait, after the first ride, for its service calls: the ride and
// its ghost upload each end within the web layer's 15 s deadline.
constexpr std::chrono::seconds kRideCallsWait{45};

// With --exit-after-ride the process ends once the ride's service calls
// (the ride and, when the service asks for it, the ghost upload, and the
// download of the ghost its answer names) have completed or failed, so that
// bots and tests see them through.
void FinishRideCalls() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kRideCallsWait;
  while (cragway::ServerManager::RideCallsInFlight() > 0 && Clock::now() < deadline) {
    Runtime::Get().Frame(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (cragway::ServerManager::RideCallsInFlight() > 0)
    Log::Warning("cragway: the ride's service calls did not finish in time");
}

// Set when the address of this start went to the game already running.
bool handedOver = false;

// Leaves `address` for the game that holds the data directory.
bool HandToRunningGame(const std::string& dir, const std::string& address, std::string& why) {
  try {
    files::WriteAtomic(dir + "/" + cragway::DesktopDevice::IncomingAddressFile, address + "\n");
    return true;
  } catch (const std::exception& e) {
    why = std::string("cannot hand the address to the running game: ") + e.what();
    return false;
  }
}

// One game per data directory, so two never overwrite each other's
// progress. Without --data-dir a second game is told and stops; with it
// (tests, bots) it waits its turn for a bounded time. False: stop.
bool LockDataDirectory(const cragway::app::Options& options) {
  const std::string dir = Application::persistentDataPath();
  std::string error;
  auto result = DataDirLock::Acquire(dir, std::chrono::milliseconds(0), error);
  if (result == DataDirLock::Result::Busy && !options.url.empty()) {
    // The desktop opened an address (an invitation) while the game runs:
    // the running game takes it with its next refresh.
    std::string why;
    if (HandToRunningGame(dir, options.url, why)) {
      std::fprintf(stderr, "cragway: the game running on %s takes %s\n", dir.c_str(), options.url.c_str());
      handedOver = true;
      return false;
    }
    Log::Warning("cragway: " + why);
  }
  if (result == DataDirLock::Result::Busy && !options.dataDir.empty()) {
    std::fprintf(stderr, "cragway: the profile in %s is in use by another game; waiting up to %lld s for it\n",
                 dir.c_str(), static_cast<long long>(kDataDirWait.count()));
    result = DataDirLock::Acquire(dir, kDataDirWait, error);
  }
  if (result == DataDirLock::Result::Failed) {
    Log::Warning("cragway: " + error + "; going on without the lock");
    return true;
  }
  if (result == DataDirLock::Result::Busy) {
    const std::string text = "The profile in " + dir +
                             " is in use by another Cragway game on this computer.\n"
                             "Close that game, then start again.";
    std::fprintf(stderr, "cragway: %s\n", text.c_str());
    if (!options.headless) Window::ShowError("Cragway", text);
    return false;
  }
  return true;
}

// Picks the online service from the command line and the stored setting.
// False (with the reason printed) for an address or CA file that cannot work.
bool ChooseService(const cragway::app::Options& options) {
  using cragway::ServiceSettings;
  if (options.offline) {
    ServiceSettings::Use(ServiceSettings::Offline());
    return true;
  }
  if (options.service == "default") {
    ServiceSettings::Store(ServiceSettings::Embedded());
    ServiceSettings::Use(ServiceSettings::Embedded());
    return true;
  }
  if (!options.service.empty()) {
    std::string error;
    auto base = ServiceSettings::BaseAddress(options.service, error);
    if (!base) {
      std::fprintf(stderr, "cragway: --service: %s\n", error.c_str());
      return false;
    }
    std::string ca;
    if (!options.serviceCa.empty()) {
      std::error_code ec;
      std::filesystem::path path = std::filesystem::absolute(options.serviceCa, ec);
      if (ec || !std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "cragway: --service-ca: no readable file '%s'\n", options.serviceCa.c_str());
        return false;
      }
      ca = path.string();
    }
    ServiceSettings chosen = ServiceSettings::Address(*base, ca);
    ServiceSettings::Store(chosen);
    ServiceSettings::Use(chosen);
    return true;
  }
  ServiceSettings::Use(ServiceSettings::Stored());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterLibraries();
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
  if (!LockDataDirectory(*options)) return handedOver ? 0 : 3;

  const bool startRequested = !options->level.empty() || !options->vehicle.empty();
  if (startRequested) {
    if (!options->scene.empty()) {
      std::fprintf(stderr, "cragway: --level and --vehicle start through the start-up screen; leave out --scene\n");
      return 2;
    }
    if (auto problem = cragway::RideOptions::Check(options->level, options->vehicle)) {
      std::fprintf(stderr, "cragway: %s\n", problem->c_str());
      return 2;
    }
  }

  if (!ChooseService(*options)) return 2;

  std::optional<cragway::app::InputScript> script;
  if (!options->inputScript.empty()) {
    script = cragway::app::InputScript::Load(options->inputScript, error);
    if (!script) {
      std::fprintf(stderr, "cragway: %s\n", error.c_str());
      return 2;
    }
  }

  Application::setHeadless(options->headless);
  cragway::LaunchOptions launch;
  if (!options->url.empty()) launch.url = options->url;
  launch.tv = options->tv;
  cragway::DesktopDevice::SetLaunch(std::move(launch));
  Runtime::Reset();
  // The desktop's advertising: the game's own house spots.
  cragway::MonetizationManager::SetService(std::make_shared<cragway::HouseSpots>());
  if (!options->headless) {
    WindowSettings window;
    window.width = options->width;
    window.height = options->height;
    window.fullscreen = cragway::DisplaySettings::fullscreen();  // the player's choice of the last run
    window.keepLastFrame = !options->screenshot.empty();
    if (!Window::Open(window, error)) {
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
    if (!Window::OpenHidden(options->width, options->height, error)) {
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
  if (startRequested && !cragway::RideOptions::RequestStart(options->level, options->vehicle)) {
    std::fprintf(stderr, "cragway: --level and --vehicle need the start-up scene\n");
    return 2;
  }
  cragway::RideOptions::Install(options->autopilot, options->exitAfterRide, options->throttleOnly);

  if (script) {
    // Scripted input in place of the devices, fed frame by frame.
    engine::ScriptedInput& input = engine::ScriptedInput::Install();
    uint64_t frame = 0;
    Runtime::Get().Run(options->frames, 0, [&]() -> double {
      script->Feed(frame++, input);
      return options->headless ? 1.0 / 60.0 : Window::instance()->WaitNextFrame();
    });
  } else if (options->headless) {
    Runtime::Get().Run(options->frames, 1.0 / 60.0);
  } else {
    Runtime::Get().Run(options->frames, 0, [] { return Window::instance()->WaitNextFrame(); });
  }
  int status = Application::exitCode();
  if (!options->screenshot.empty() && !ScreenCapture::SaveLastFrame(options->screenshot, error)) {
    std::fprintf(stderr, "cragway: --screenshot: %s\n", error.c_str());
    status = status ? status : 1;
  }
  // After the picture: the frames run meanwhile are not the one quit on.
  if (options->exitAfterRide) FinishRideCalls();
  Application::NotifyQuit();
  PlayerPrefs::Save();
  Runtime::Reset();
  Window::Close();
  return status;
}
