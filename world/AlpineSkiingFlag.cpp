#include "world/AlpineSkiingFlag.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/audio/AudioFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/SpringJoint2D.h"
#include "level/LevelManager.h"

namespace cragway {

using namespace engine;

void AlpineSkiingFlag::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("flagSegments", flagSegments)
      .field("flagDetachFX", flagDetachFX)
      .field("levelManager", levelManager)
      .field("sfx", sfx)
      .field("flagReleaseForce", flagReleaseForce);
}

void AlpineSkiingFlag::Start() {
  // Which way the flag swings looks random from flag to flag but follows from
  // where it stands, so a level rides the same every time (its ghosts and
  // the built-in driver's runs repeat).
  const float x = transform().position().x;
  std::minstd_rand rng{static_cast<uint32_t>(std::lround(std::fabs(x) * 100.0f)) + 1u};
  sign = std::bernoulli_distribution(0.5)(rng) ? 1.0f : -1.0f;
  SetSegmentsKinematic(true);
  if (Transform* parent = transform().parent()) {
    parentTransform.reset(parent);
    parentPos = parent->position();
  }
  updating_ = false;
}

void AlpineSkiingFlag::SetSegmentsKinematic(bool kinematic) {
  for (auto& s : flagSegments)
    if (Rigidbody2D* body = s.get()) {
      body->setIsKinematic(kinematic);
      // A resting piece sleeps: an awake kinematic body would keep the pole's
      // joints in the solver every step.
      if (kinematic) body->Sleep();
    }
  // So does the pole, which would wake the pieces again through their joints.
  if (Rigidbody2D* pole = GetComponent<Rigidbody2D>(); pole && kinematic) pole->Sleep();
}

void AlpineSkiingFlag::OnBecameVisible() {
  SetSegmentsKinematic(false);
  updating_ = true;
}

void AlpineSkiingFlag::OnBecameInvisible() {
  if (flagIsLoose) {
    Object::Destroy(parentTransform ? &parentTransform->gameObject() : &gameObject());
    return;
  }
  SetSegmentsKinematic(true);
  updating_ = false;
}

void AlpineSkiingFlag::OnCollisionEnter2D(const Collision2D&) {
  if (flagIsLoose) return;
  const Rigidbody2D* body = GetComponent<Rigidbody2D>();
  if (!body) return;
  const Vec2 v = body->velocity();
  flagReleaseForce = {v.x, std::clamp(std::fabs(v.y) * 2, 10.0f, 20.0f)};
  // The hit that broke the joint is reported after the break: let go now.
  if (broken_) Release();
}

void AlpineSkiingFlag::OnJointBreak2D(Joint2D&) {
  // The contacts of the step that broke the joint come after this call; the
  // flag lets go when they have been seen (or at the next step without one).
  if (!flagIsLoose) broken_ = true;
}

void AlpineSkiingFlag::FixedUpdate() {
  if (broken_) Release();
}

void AlpineSkiingFlag::Release() {
  broken_ = false;
  if (flagIsLoose) return;
  if (auto* spring = GetComponent<SpringJoint2D>()) spring->setEnabled(false);
  flagIsLoose = true;
  if (flagReleaseForce.y == 0) flagReleaseForce = {3, 7};
  for (auto& s : flagSegments) {
    Rigidbody2D* body = s.get();
    if (!body) continue;
    body->setIsKinematic(false);
    body->AddForce(flagReleaseForce);
    for (Collider2D* c : body->gameObject().GetComponents<Collider2D>()) c->setIsTrigger(true);
  }
  if (const Prefab* fx = flagDetachFX ? flagDetachFX.get() : nullptr)
    Instantiate(*fx, transform().position(), transform().rotation());
  if (LevelManager* level = levelManager.get(); level && sfx) level->PlaySfxClip(sfx, 1);
}

void AlpineSkiingFlag::Update() {
  if (!updating_ || !flagIsLoose) return;
  if (Transform* parent = parentTransform.get()) {
    const float z = parent->position().z + sign * 0.05f;
    parent->setPosition({parentPos.x, parentPos.y, z});
  }
}

ENGINE_REGISTER_COMPONENT(AlpineSkiingFlag)

}  // namespace cragway
