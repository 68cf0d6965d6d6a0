#pragma once

// A slab of ice: the pools' eight-vertex mesh (top strip and front face) over
// `rect` and `width`, drawn with `material`, and a solid box collider over
// `rect` with the slippery `physicsMaterial`. Wheels on it keep little grip,
// so the same throttle spins them more and moves the vehicle less.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/physics2d/PhysicsMaterial2D.h"
#include "engine/render/Material.h"

namespace cragway {

class IceScript final : public engine::Component {
  ENGINE_COMPONENT(IceScript)

  engine::Rect rect{-1, -1, 2, 1};
  float width = 2.1f;
  std::shared_ptr<engine::Material> material;
  engine::PhysicsMaterial2DRef physicsMaterial;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
};

}  // namespace cragway
