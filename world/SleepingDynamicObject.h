#pragma once

// A prop that stays inert until something enters its wake-up trigger (its
// own first collider): then every collider of its tree works, the trigger
// goes off and every body falls as a normal physics object. Once.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics2d/Collider2D.h"

namespace cragway {

class SleepingDynamicObject final : public engine::Component {
  ENGINE_COMPONENT(SleepingDynamicObject)

  engine::Ref<engine::Collider2D> wakeUpTrigger;

  bool woken() const { return woken_; }

  void Awake() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

 private:
  bool woken_ = false;
};

}  // namespace cragway
