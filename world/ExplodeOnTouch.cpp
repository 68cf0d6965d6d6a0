#include "world/ExplodeOnTouch.h"

#include "engine/audio/AudioFields.h"
#include "engine/physics2d/Collider2D.h"
#include "level/LevelManager.h"
#include "world/PropSmash.h"

namespace cragway {

using namespace engine;

void ExplodeOnTouch::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("spawnPrefab", spawnPrefab).field("levelManager", levelManager).field("sfx", sfx);
}

void ExplodeOnTouch::OnTriggerEnter2D(Collider2D& other) {
  // Several of the vehicle's colliders may enter in one step: it bursts once.
  if (exploded_ || !OnVehicleLayer(&other)) return;
  exploded_ = true;
  SmashProp(*this, spawnPrefab, levelManager.get(), sfx);
}

ENGINE_REGISTER_COMPONENT(ExplodeOnTouch)

}  // namespace cragway
