#pragma once

// A level zone (a trigger) that switches a wheeled vehicle's headlights on
// or off as it drives in: once per stay, again after the zone was left. The
// vehicle found first is remembered; hovercraft lights are not switched.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "vehicles/RustyScript.h"

namespace cragway {

class HeadlightsOnOff final : public engine::Component {
  ENGINE_COMPONENT(HeadlightsOnOff)

  bool turnLightsOn = true;
  bool lightsChanged = false;
  engine::Ref<RustyScript> rustyScript;

  void Reflect(engine::Fields& f) override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;
  void OnTriggerExit2D(engine::Collider2D& other) override;
};

}  // namespace cragway
