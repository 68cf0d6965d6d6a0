#pragma once

// Runs the animator among its parents only while its renderer is seen.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace cragway {

class AnimateWhenVisible final : public engine::Component {
  ENGINE_COMPONENT(AnimateWhenVisible)

  engine::Ref<engine::Animator> animator;

  void Awake() override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;
};

}  // namespace cragway
