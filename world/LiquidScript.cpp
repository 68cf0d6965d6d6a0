/*
 * Supplies the parts from which a derived pool's Build, run by Awake, can assemble itself: UseMesh
 * for the look and UseTriggerBox for the contact area. Afterwards each collider entering the
 * trigger goes to Splash, which decides by speed and time whether to throw an effect.
 * timeSinceSplash carries the time gate from one splash to the next.
 */
#include "world/LiquidScript.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/AssetFields.h"
#include "engine/render/MeshRenderer.h"
#include "level/LevelManager.h"
#include "world/WaterSplashFX.h"

namespace cragway {

using namespace engine;

void LiquidScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("rect", rect)
      .field("width", width)
      .field("material", material)
      .field("waterSplashFX", waterSplashFX)
      .field("levelManager", levelManager)
      .field("sfx", sfx)
      .field("timeSinceSplash", timeSinceSplash)
      .field("impactThreshold", impactThreshold);
}

void LiquidScript::UseMesh(std::shared_ptr<Mesh> mesh) {
  auto* filter = GetComponent<MeshFilter>();
  if (!filter) filter = gameObject().AddComponent<MeshFilter>();
  filter->setMesh(std::move(mesh));
  auto* renderer = GetComponent<MeshRenderer>();
  if (!renderer) renderer = gameObject().AddComponent<MeshRenderer>();
  if (material) renderer->setSharedMaterials({material});
}

// Only a newly added box is sized to rect; an existing one keeps its size and offset, but both
// flags are set either way.
BoxCollider2D& LiquidScript::UseTriggerBox() {
  auto* box = GetComponent<BoxCollider2D>();
  if (!box) {
    box = gameObject().AddComponent<BoxCollider2D>();
    box->setSize({rect.width, rect.height});
    box->setOffset({rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f});
  }
  box->setIsTrigger(true);
  box->setUsedByEffector(true);
  return *box;
}

bool LiquidScript::Visible() const {
  auto* renderer = GetComponent<MeshRenderer>();
  // A pool without a renderer counts as unseen, which mutes its splash sound.
  return renderer && renderer->isVisible();
}

void LiquidScript::OnTriggerEnter2D(Collider2D& other) { Splash(other); }

bool LiquidScript::Splash(Collider2D& other) {
  // Other triggers (wave points, pickups) and colliders without a body throw nothing.
  Rigidbody2D* body = other.attachedRigidbody();
  if (other.isTrigger() || !body) return false;
  const Vec2 v = body->velocity();
  const float e = v.sqrMagnitude();
  const float now = static_cast<float>(Time::time());
  // The gate holds a future time: a splash at 12 s sets it to 13, and entries up to and including
  // 13 are refused. With the default threshold of 5, speed 2 (squared 4) is too slow and speed 3
  // (squared 9) passes.
  if (now <= timeSinceSplash || e < impactThreshold) return false;

  if (waterSplashFX)
    if (const Prefab* fx = waterSplashFX.get()) {
      const float x = other.transform().position().x;
      const float y = transform().position().y + top();
      // The splash leans against the direction of travel.
      const float z = std::atan2(-v.x, -v.y) * 57.29f;
      // The effect receives the squared speed, not the speed.
      if (GameObject* copy = Instantiate(*fx, Vec3{x, y, 0}, Quat::Euler(0, 0, z)))
        if (auto* splash = copy->GetComponent<WaterSplashFX>()) splash->impact = e;
    }
  if (sfx && Visible())
    if (LevelManager* level = levelManager.get()) level->PlaySfxClip(sfx, 1);
  // The gate closes even when no effect or sound was available, and the call still reports a
  // splash.
  timeSinceSplash = now + kSplashGapSeconds;
  return true;
}

ENGINE_REGISTER_COMPONENT(LiquidScript)

}  // namespace cragway
