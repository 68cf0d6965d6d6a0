#pragma once

// What the breakable props share: to smash one is to put its debris template
// where it stands, remove it, and play its sound through the level manager.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Object.h"
#include "engine/core/SceneIO.h"

namespace engine {
class Collider2D;
class Component;
}  // namespace engine

namespace cragway {

class LevelManager;

// Spawns `debris` (if set) at the prop's position and rotation, destroys the
// prop's object and plays `sfx` at volume 1 when `level` and `sfx` are set.
void SmashProp(engine::Component& prop, const engine::PrefabRef& debris, LevelManager* level,
               const std::shared_ptr<engine::AudioClip>& sfx);

// Whether `collider` lies on the vehicle's layer (named "kart").
bool OnVehicleLayer(const engine::Collider2D* collider);

}  // namespace cragway
