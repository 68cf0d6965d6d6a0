#pragma once

// A segmented gauge of the interface: of its `indicators` the first
// ceil(value x count) are lit, and its `alarmIndicators` (the warning
// segments) light up with them once the level has dropped into their range.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace cragway {

class GaugeScript final : public engine::Component {
  ENGINE_COMPONENT(GaugeScript)

  float value = 1;  // 0..1, written by the owner every frame
  std::vector<engine::Ref<engine::GameObject>> indicators;
  std::vector<engine::Ref<engine::GameObject>> alarmIndicators;

  // The number of segments lit at `value` out of `count`.
  static int32_t Lit(float value, size_t count);
  // SetActive without the call when the object is already in that state (the
  // gauges write every segment every frame).
  static void SetActiveIfChanged(engine::GameObject& g, bool active) {
    if (g.activeSelf() != active) g.SetActive(active);
  }
  // Shows the segments for `value` now.
  void Refresh();

  void Reflect(engine::Fields& f) override;
  void Update() override { Refresh(); }
};

}  // namespace cragway
