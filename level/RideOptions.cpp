/*
 * Checks a requested level and vehicle against the catalog, passes a start request to the Intro
 * screen and sets up the helpers of an unattended run. Install puts each helper on its own object
 * that survives scene loads, since the ride takes place in a scene loaded later. For a run that
 * ends after one ride, the finished ride and a failed scene load both go to the same RideReport,
 * whose callback prints the result and sets the exit code.
 */
#include "level/RideOptions.h"

#include <cstdio>
#include <cstdlib>

#include "core/GameManager.h"
#include "core/GameSettings.h"
#include "core/Intro.h"
#include "core/SceneLoader.h"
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
      // A catalog that fails to load becomes the returned reason instead of an exception for the
      // caller.
      settings = GameSettings::Load();
    } catch (const LoadError& e) {
      return std::string("the catalog cannot be read: ") + e.what();
    }
    const Level* known = nullptr;
    for (const Level& l : settings.levels)
      if (l.identifier == level) known = &l;
    // Unknown and unplayable levels are both refused, but with different messages; each lists the
    // playable identifiers, separated by commas.
    if (!known || !known->playable()) {
      std::string names;
      for (const Level& l : settings.levels)
        if (l.playable()) names += (names.empty() ? "" : ", ") + l.identifier;
      return (known ? "level '" + level + "' is not playable yet (its world is coming soon)"
                    : "no level '" + level + "' in the catalog") +
             " (levels: " + names + ")";
    }
  }
  if (!vehicle.empty()) {
    const VehicleDescriptor* d = VehicleDescriptor::Find(vehicle);
    // A descriptor without an identity is refused just like an unknown vehicle.
    if (!d || !d->identity()) return "no vehicle '" + vehicle + "' in the catalog";
  }
  return std::nullopt;
}

bool RideOptions::RequestStart(const std::string& level, const std::string& vehicle) {
  Intro* intro = GameObject::FindObjectOfType<Intro>(true);
  if (!intro) return false;
  intro->RequestStart({level, vehicle});
  return true;
}

void RideOptions::Install(bool autopilot, bool exitAfterRide, bool throttleOnly) {
  if (autopilot) {
    GameObject* driver = GameObject::Create("Autopilot");
    driver->AddComponent<Autopilot>()->throttleOnly = throttleOnly;
    GameObject::DontDestroyOnLoad(driver);
  }
  // A screenshot run may ask to see the interface in a state that needs a player.
  if (const char* state = std::getenv("CRAGWAY_UI_PREVIEW"); state && *state) {
    GameObject* holder = GameObject::Create("RidePreview");
    holder->AddComponent<RidePreview>()->state = state;
    GameObject::DontDestroyOnLoad(holder);
  }
  if (exitAfterRide) {
    // A ride must come: without a level asked for, the player's next one.
    if (Intro* intro = GameObject::FindObjectOfType<Intro>(true)) intro->RequestRide();
    GameObject* holder = GameObject::Create("RideReport");
    auto* report = holder->AddComponent<RideReport>();
    report->onRideOver = [](const nlohmann::ordered_json& result) {
      // A ride whose progress could not be written is no success.
      const bool saved = GameManager::lastSaveSucceeded();
      // The result is const, so a copy takes the extra "saved" entry, which is added only when
      // saving failed.
      nlohmann::ordered_json out = result;
      if (!saved) out["saved"] = false;
      std::printf("%s\n", out.dump().c_str());
      // Flushed before quitting so that the line has left the buffer by then.
      std::fflush(stdout);
      // The exit code is 1 when saving failed or the reason is "error", otherwise 0; a result
      // without a reason counts as no error.
      Application::Quit(!saved || result.value("reason", "") == "error" ? 1 : 0);
    };
    GameObject::DontDestroyOnLoad(holder);
    // A level that cannot be loaded whole ends the run as a ride with the reason "error".
    Ref<RideReport> reportRef(report);
    SceneLoader::SetFailureListener([reportRef](const std::string& scene) {
      if (RideReport* r = reportRef.get()) r->ReportFailure(scene);
    });
  }
}

}  // namespace cragway
