#pragma once

// The fuel gauge: its children are the segments, of which the first
// ceil(value x count) are shown at the end of every frame.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace cragway {

class FuelGaugeScript final : public engine::Component {
  ENGINE_COMPONENT(FuelGaugeScript)

  float value = 1;  // 0..1, written by the interface every frame
  std::vector<engine::Ref<engine::GameObject>> indicators;  // its children, collected at creation

  void Refresh();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void LateUpdate() override { Refresh(); }
};

}  // namespace cragway
