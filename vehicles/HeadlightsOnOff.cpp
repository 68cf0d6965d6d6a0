/*
 * Sets a vehicle's headlights on the first trigger entry and ignores further entries until
 * something exits.
 */
#include "vehicles/HeadlightsOnOff.h"

#include "engine/physics2d/Collider2D.h"

namespace cragway {

using namespace engine;

void HeadlightsOnOff::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("turnLightsOn", turnLightsOn);
}

void HeadlightsOnOff::OnTriggerEnter2D(Collider2D& other) {
  if (lightsChanged) return;
  if (!rustyScript) rustyScript.reset(other.GetComponentInParent<RustyScript>());
  RustyScript* car = rustyScript.get();
  // Until a vehicle has been found, colliders without one above them leave the zone armed.
  if (!car) return;
  car->EnableHeadlights(turnLightsOn);
  lightsChanged = true;
}

void HeadlightsOnOff::OnTriggerExit2D(Collider2D&) { lightsChanged = false; }

ENGINE_REGISTER_COMPONENT(HeadlightsOnOff)

}  // namespace cragway
