#include "level/RideOptions.h"

#include <cstdio>
#include <cstdlib>

#include "core/GameSettings.h"
#include "core/Intro.h"
#include "core/VehicleDescriptor.h"
#include "core/VehicleIdentity.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "level/Autopilot.h"
#include "level/RidePreview.h"
#include "level/RideReport.h"

using namespace engine;

namespace cragway {

std::optional<std::string> RideOptions::Check(const std::string& level, const std::string& vehicle) {
  if (!level.empty()) {
    GameSettings settings;
    try {
      settings = GameSettings::Load();
    } catch (const LoadError& e) {
      return std::string("the catalog cannot be read: ") + e.what();
    }
    bool known = false;
    for (const Level& l : settings.levels) known = known || l.identifier == level;
    if (!known) {
      std::string names;
      for (const Level& l : settings.levels) names += (names.empty() ? "" : ", ") + l.identifier;
      return "no level '" + level + "' in the catalog (levels: " + names + ")";
    }
  }
  if (!vehicle.empty()) {
    const VehicleDescriptor* d = VehicleDescriptor::Find(vehicle);
    if (!d || !d->identity()) return "no vehicle '" + vehicle + "' in the catalog";
  }
  return std::nullopt;
}

void RideOptions::RequestStart(const std::string& level, const std::string& vehicle) {
  Intro::RequestStart({level, vehicle});
}

void RideOptions::Install(bool autopilot, bool exitAfterRide) {
  if (autopilot) {
    GameObject* driver = GameObject::Create("Autopilot");
    driver->AddComponent<Autopilot>();
    GameObject::DontDestroyOnLoad(driver);
  }
  // A screenshot run may ask to see the interface in a state that needs a player.
  if (const char* state = std::getenv("CRAGWAY_UI_PREVIEW"); state && *state) {
    GameObject* holder = GameObject::Create("RidePreview");
    holder->AddComponent<RidePreview>()->state = state;
    GameObject::DontDestroyOnLoad(holder);
  }
  if (exitAfterRide) {
    GameObject* holder = GameObject::Create("RideReport");
    auto* report = holder->AddComponent<RideReport>();
    report->onRideOver = [](const nlohmann::ordered_json& result) {
      std::printf("%s\n", result.dump().c_str());
      std::fflush(stdout);
      Application::Quit(0);
    };
    GameObject::DontDestroyOnLoad(holder);
  }
}

}  // namespace cragway
