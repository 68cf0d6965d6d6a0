/*
 * Judges each body entering the trigger by its squared speed, and on a crush pushes it, plays the
 * sound, spawns the debris and removes the prop.
 */
#include "world/CrushableBgObject.h"

#include "engine/audio/AudioFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "level/LevelManager.h"

namespace cragway {

using namespace engine;

void CrushableBgObject::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("spawnPrefab", spawnPrefab)
      .field("sfx", sfx)
      .field("levelManager", levelManager)
      .field("collisionCount", collisionCount)
      .field("destroyed", destroyed);
}

void CrushableBgObject::OnTriggerEnter2D(Collider2D& other) {
  Rigidbody2D* body = other.attachedRigidbody();
  if (destroyed || !body) return;
  const float e = body->velocity().sqrMagnitude();
  // Speed 5 gives 25 and counts as one hit, speed 8 gives 64 and crushes at once, and speed 3
  // gives 9 and adds nothing.
  if (e > kCountedHit && e <= kCrushAtOnce) ++collisionCount;
  if (e <= kCrushAtOnce && collisionCount < 2) return;

  destroyed = true;
  const Vec3 theirs = other.transform().position(), mine = transform().position();
  // The offset is not normalised, so the push grows with distance: centres 2 units apart give a
  // force of 100.
  body->AddForce(Vec2{theirs.x - mine.x, theirs.y - mine.y} * kPushBack);
  if (LevelManager* level = levelManager.get(); level && sfx) level->PlaySfxClip(sfx, 1);
  if (const Prefab* p = spawnPrefab ? spawnPrefab.get() : nullptr)
    Instantiate(*p, transform().position(), transform().rotation());
  Object::Destroy(&gameObject());
}

ENGINE_REGISTER_COMPONENT(CrushableBgObject)

}  // namespace cragway
