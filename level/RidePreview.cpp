/*
 * Waits, frame by frame, until a racing ride with an interface has gone far enough, then applies
 * the chosen state once, through the interface or directly on the car's fuel.
 */
#include "level/RidePreview.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "level/LevelManager.h"
#include "level/UIScript.h"
#include "vehicles/CarScript.h"

using namespace engine;

namespace cragway {

void RidePreview::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("state", state);
}

void RidePreview::Update() {
  if (applied_ || state.empty()) return;
  LevelManager* lm = level_.get();
  if (!lm) {
    lm = GameObject::FindObjectOfType<LevelManager>();
    level_.reset(lm);
  }
  if (!lm || !lm->ui || !lm->racing() || lm->ride().meters < kAtMeters) return;
  // Set before the state is looked at, so an unknown name warns once instead of on every later
  // frame.
  applied_ = true;
  CarScript* car = lm->carScript.get();
  if (state == "pause") {
    lm->ui->Pause();
  } else if (state == "fuel") {
    if (car) car->remainingFuel = 0;
  } else if (state == "lowfuel") {
    if (car) car->remainingFuel = 2 * car->fuelConsumptionActive;
  } else {
    Log::Warning("CRAGWAY_UI_PREVIEW: unknown state '" + state + "' (pause, fuel or lowfuel)");
  }
}

ENGINE_REGISTER_COMPONENT(RidePreview)

}  // namespace cragway
