#pragma once

// A lamp that shatters: on its first solid contact it spawns its smash
// effect (if any) where it is, switches off every object of its tree and
// removes itself. Later contacts do nothing.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class Lights final : public engine::Component {
  ENGINE_COMPONENT(Lights)

  engine::PrefabRef smashHeadlightFX;  // may be empty
  std::vector<engine::Ref<engine::GameObject>> childTransform;  // its own object and all below
  bool smashed = false;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;
};

}  // namespace cragway
