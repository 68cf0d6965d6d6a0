/*
 * Awake looks up the body and the renderer, the first sight of the pumpkin frees the body, and
 * from then on each collision is weighed by its squared speed until one calls SmashProp.
 */
#include "world/PumpkinSmash.h"

#include "engine/audio/AudioFields.h"
#include "engine/core/GameObject.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Renderer.h"
#include "level/LevelManager.h"
#include "world/PropSmash.h"

namespace cragway {

using namespace engine;

void PumpkinSmash::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("spawnPrefab", spawnPrefab)
      .field("levelManager", levelManager)
      .field("sfx", sfx)
      .field("destroyVelocety", destroyVelocety)
      .field("collisionCount", collisionCount);
}

void PumpkinSmash::Awake() {
  rb.reset(GetComponent<Rigidbody2D>());
  Renderer* r = GetComponent<Renderer>();
  if (!r) r = GetComponentInChildren<Renderer>();
  renderer.reset(r);
}

void PumpkinSmash::OnBecameVisible() {
  if (Rigidbody2D* body = rb.get()) body->setIsKinematic(false);
}

void PumpkinSmash::OnCollisionEnter2D(const Collision2D& collision) {
  Renderer* r = renderer.get();
  // Once smashed, further contacts are ignored, so the debris and the sound come only once.
  if (smashed_ || !r || !r->isVisible()) return;
  const float e = collision.relativeVelocity().sqrMagnitude();
  // Squared speeds save a root: 250 is about 15.8 units per second and 40 about 6.3. Two knocks of
  // 100 raise the count to 1, then 2, and the second smashes; a knock of 40 or less leaves the
  // count alone.
  if (e > destroyVelocety) {
    smashed_ = true;
  } else if (e > kLightHit && ++collisionCount >= 2) {
    smashed_ = true;
  }
  if (smashed_) SmashProp(*this, spawnPrefab, levelManager.get(), sfx);
}

ENGINE_REGISTER_COMPONENT(PumpkinSmash)

}  // namespace cragway
