/*
 * Shared helpers for props that break: one swaps a prop for its debris with a sound, the other
 * tells whether a collider belongs to the vehicle.
 */
#include "world/PropSmash.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "level/LevelManager.h"

namespace cragway {

using namespace engine;

void SmashProp(Component& prop, const PrefabRef& debris, LevelManager* level, const std::shared_ptr<AudioClip>& sfx) {
  if (const Prefab* p = debris ? debris.get() : nullptr)
    Instantiate(*p, prop.transform().position(), prop.transform().rotation());
  Object::Destroy(&prop.gameObject());
  if (level && sfx) level->PlaySfxClip(sfx, 1);
}

bool OnVehicleLayer(const Collider2D* collider) {
  // A negative layer number means the name is not known; then nothing counts as the vehicle.
  const int kart = LayerMask::NameToLayer("kart");
  return collider && kart >= 0 && collider->gameObject().layer() == kart;
}

}  // namespace cragway
