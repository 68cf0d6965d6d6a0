#pragma once

// One balloon of the finish celebration, tied to `ropeStart` by a rope of
// jointed segments made from the `rope` template when it starts. The balloon
// and its rope hang frozen (kinematic) until the balloon is first seen, then
// float on their joints.
//
// The balloon's object carries a Rigidbody2D, a HingeJoint2D (its anchor at
// the knot) and the renderer that reports it visible. Each rope segment is
// one unit tall in its own space, with a Rigidbody2D and a HingeJoint2D at
// its bottom that places its connected anchor itself; the lowest segment's
// joint, joined to nothing, holds the rope at `ropeStart`.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace cragway {

class BalloonScript final : public engine::Component {
  ENGINE_COMPONENT(BalloonScript)

  // ---- authored ----
  engine::PrefabRef rope;                  // one rope segment
  engine::Ref<engine::Transform> ropeStart;  // where the rope is tied
  engine::Vec3 offset;                     // the rope's top end is the balloon's position - offset

  // ---- made at start ----
  engine::Ref<engine::GameObject> ropeSegment;             // the last segment made (the lowest)
  std::vector<engine::Ref<engine::Rigidbody2D>> rbRopeSegment;

  // Removes the balloon (its rope stays and falls).
  void DestroyBalloon();
  engine::Vec3 Position() const;
  // Whether the balloon and its rope move under physics yet.
  bool released() const { return released_; }

  // Height of the rendered bounds of a template tree (0 without renderers).
  static float RenderedHeight(const engine::GameObject& root);

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void OnBecameVisible() override;

 private:
  void BuildRope();
  void SetBodiesType(engine::RigidbodyType2D type);
  bool released_ = false;
};

}  // namespace cragway
