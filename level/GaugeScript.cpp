/*
 * Converts a level into a number of lit segments and switches the normal and warning segments to
 * match. FuelGaugeScript uses the same counting and switching.
 */
#include "level/GaugeScript.h"

#include <cmath>

namespace cragway {

ENGINE_REGISTER_COMPONENT(GaugeScript)

void GaugeScript::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("value", value);
  f.field("indicators", indicators);
  f.field("alarmIndicators", alarmIndicators);
}

int32_t GaugeScript::Lit(float v, size_t count) {
  // Rounding up keeps a segment lit until the value reaches 0: 0.01 of 10 gives 1.
  return static_cast<int32_t>(std::ceil(v * static_cast<float>(count)));
}

void GaugeScript::Refresh() {
  const int32_t lit = Lit(value, indicators.size());
  for (size_t i = 0; i < indicators.size(); ++i)
    if (engine::GameObject* g = indicators[i].get()) SetActiveIfChanged(*g, static_cast<int32_t>(i) < lit);
  // With 10 segments and 3 warning ones, 0.25 lights 3 and the warnings join; 0.35 lights 4 and
  // they go dark.
  const bool alarm = lit <= static_cast<int32_t>(alarmIndicators.size());
  for (size_t i = 0; i < alarmIndicators.size(); ++i)
    if (engine::GameObject* g = alarmIndicators[i].get()) SetActiveIfChanged(*g, alarm && static_cast<int32_t>(i) < lit);
}

}  // namespace cragway
