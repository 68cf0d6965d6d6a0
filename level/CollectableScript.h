#pragma once

// The pickup behaviour shared by coins, fuel cans and checkpoints: when the
// vehicle drives through the pickup's trigger the pickup switches its
// collider off (it is taken once), flies into the vehicle's chassis while
// its clip plays (or vanishes when it has neither a clip nor an animator),
// and reports itself through OnCollected.

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/physics2d/Collider2D.h"
#include "vehicles/CarScript.h"

namespace cragway {

class LevelManager;

class CollectableScript : public engine::Component {
  ENGINE_COMPONENT(CollectableScript)

  static constexpr const char* kVehicleTag = "Player";

  // ---- authored (or set by the coin placeholder) ----
  engine::Ref<LevelManager> levelManager;
  engine::Ref<engine::Animator> animator;  // the pickup's own when none is authored

  // ---- found when created ----
  engine::Ref<engine::Collider2D> collider;
  engine::Ref<engine::Animation> animation;  // first simple animation, own or in children

  // ---- set when taken ----
  engine::Ref<CarScript> vehicle;  // fly-in target
  engine::Vec3 position;           // where the pickup was taken
  float length = 0;                // fly-in duration: the clip's length
  float passed = 0;                // seconds since taken

  // Run once when the pickup is taken.
  virtual void OnCollected() = 0;

  // Already taken.
  bool taken() const { return taken_; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

 protected:
  CollectableScript() = default;

 private:
  engine::Routine FlyIn();
  bool taken_ = false;
};

}  // namespace cragway
