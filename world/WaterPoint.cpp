#include "world/WaterPoint.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics2d/Collider2D.h"

namespace cragway {

using namespace engine;

Vec2 WaterPoint::Reaction(Vec2 v) {
  if (v.y <= kFallingSpeed) return v;
  return {v.x, std::fabs(v.x) * kKickPerSpeed};
}

void WaterPoint::Awake() { body = GetComponent<Rigidbody2D>(); }

void WaterPoint::OnTriggerEnter2D(Collider2D& other) {
  // Bodies move the surface; the other wave points and the pool's own
  // trigger do not.
  Rigidbody2D* source = other.attachedRigidbody();
  Rigidbody2D* own = body.get();
  if (!source || !own || other.isTrigger()) return;
  // The sideways part is held by the point's frozen x.
  own->setVelocity(Reaction(source->velocity()));
}

ENGINE_REGISTER_COMPONENT(WaterPoint)

}  // namespace cragway
