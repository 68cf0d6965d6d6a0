#pragma once

// A rectangle that holds one instance of a template: when created it
// removes whatever children it was authored with (placeholders), makes the
// template's instance its child at local position zero and scale 1, and
// takes the size of the instance's rectangle.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class NestedPrefabScript final : public engine::Component {
  ENGINE_COMPONENT(NestedPrefabScript)

  engine::PrefabRef prefab;
  engine::Ref<engine::GameObject> instance;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
};

}  // namespace cragway
