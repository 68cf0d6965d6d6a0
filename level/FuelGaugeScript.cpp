/*
 * Lights a row of child objects by the counting rule of GaugeScript, refreshed in LateUpdate so
 * that a value written during Update shows in the same frame.
 */
#include "level/FuelGaugeScript.h"

#include "level/GaugeScript.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(FuelGaugeScript)

void FuelGaugeScript::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("value", value);
}

void FuelGaugeScript::Awake() {
  // Rebuilt from the direct children, so their hierarchy order is the lighting order.
  indicators.clear();
  for (size_t i = 0; i < gameObject().childCount(); ++i) indicators.emplace_back(&gameObject().child(i));
}

void FuelGaugeScript::Refresh() {
  const int32_t lit = GaugeScript::Lit(value, indicators.size());
  for (size_t i = 0; i < indicators.size(); ++i)
    if (engine::GameObject* g = indicators[i].get()) GaugeScript::SetActiveIfChanged(*g, static_cast<int32_t>(i) < lit);
}

}  // namespace cragway
