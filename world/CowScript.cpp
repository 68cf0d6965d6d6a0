/*
 * Counts collisions, whatever the other body is, until SmashProp replaces the cow.
 */
#include "world/CowScript.h"

#include "engine/audio/AudioFields.h"
#include "engine/core/GameObject.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "level/LevelManager.h"
#include "world/PropSmash.h"

namespace cragway {

using namespace engine;

void CowScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("spawnPrefab", spawnPrefab).field("levelManager", levelManager).field("sfx", sfx).field("collisionCount", collisionCount);
}

void CowScript::Awake() { rb.reset(GetComponent<Rigidbody2D>()); }

void CowScript::OnBecameVisible() {
  // Leaving the kinematic state lets gravity and contacts move the body from now on.
  if (Rigidbody2D* body = rb.get()) body->setIsKinematic(false);
}

void CowScript::OnCollisionEnter2D(const Collision2D&) {
  // Further contacts may arrive once the limit is reached; the count stays at 8, so SmashProp runs
  // only once.
  if (collisionCount >= kHitsToSmash) return;
  if (++collisionCount == kHitsToSmash) SmashProp(*this, spawnPrefab, levelManager.get(), sfx);
}

ENGINE_REGISTER_COMPONENT(CowScript)

}  // namespace cragway
