#pragma once

// Physics props that cost nothing while off screen. A SleepingObject lists
// the renderers, colliders and bodies of its tree when it starts, hangs a
// SleepingChild on every renderer's object to hear when it is seen, and
// keeps its colliders off until the prop is first seen. Seen: its bodies
// simulate (dynamic) and its colliders work. Out of sight (no renderer of it
// visible any more): its bodies are held (kinematic, still) and put to
// sleep; colliders stay on once woken.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Renderer.h"

namespace cragway {

class SleepingObject final : public engine::Component {
  ENGINE_COMPONENT(SleepingObject)

  std::vector<engine::Ref<engine::Collider2D>> colliders;
  std::vector<engine::Ref<engine::Rigidbody2D>> bodies;
  std::vector<engine::Ref<engine::Renderer>> renderers;

  bool awake() const { return awake_; }

  void Start() override;
  // Called by the SleepingChild components.
  void WakeUp();
  void GoToSleep();

 private:
  bool AnyVisible() const;
  bool awake_ = false;
};

// Tells its SleepingObject when the renderer beside it is seen or left.
class SleepingChild final : public engine::Component {
  ENGINE_COMPONENT(SleepingChild)

  engine::Ref<SleepingObject> parent;

  void OnBecameVisible() override;
  void OnBecameInvisible() override;
};

}  // namespace cragway
