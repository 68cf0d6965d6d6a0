/*
 * Takes a pickup on first contact with the vehicle, starts its exit and then calls the subclass's
 * OnCollected. Awake has to find a collider first, or contacts are ignored. With a clip, the FlyIn
 * coroutine moves the pickup once per frame from where it was taken toward the chassis.
 */
#include "level/CollectableScript.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "level/LevelManager.h"

using namespace engine;

namespace cragway {

void CollectableScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("levelManager", levelManager);
  f.field("animator", animator);
}

void CollectableScript::Awake() {
  collider.reset(GetComponent<Collider2D>());
  animation.reset(GetComponentInChildren<Animation>(true));
  if (!animator) animator.reset(GetComponent<Animator>());
}

void CollectableScript::OnTriggerEnter2D(Collider2D& other) {
  Collider2D* own = collider.get();
  if (!own || !own->enabled()) return;
  // The touching collider may sit on a child part of the vehicle, so the tag is sought up through
  // the parents.
  GameObject* carrier = &other.gameObject();
  while (carrier && !carrier->CompareTag(kVehicleTag)) carrier = carrier->parent();
  if (!carrier) return;

  own->setEnabled(false);
  taken_ = true;
  Animation* clip = animation.get();
  if (clip && clip->length() > 0) {
    vehicle.reset(carrier->GetComponent<CarScript>());
    length = clip->length();
    position = transform().position();
    passed = 0;
    clip->Play();
    if (vehicle) StartCoroutine(FlyIn());
  } else if (!animator) {
    Object::Destroy(&gameObject());
  }
  OnCollected();
}

Routine CollectableScript::FlyIn() {
  // A straight line into the chassis centre, arriving as the clip ends; the
  // clip hides or removes the pickup.
  while (passed < length) {
    co_await WaitForEndOfFrame{};
    CarScript* target = vehicle.get();
    if (!target) co_return;
    passed += Time::deltaTime();
    // Capping at 1 ends the flight exactly on the chassis centre: with length 0.5 and passed 0.52,
    // t is 1.
    float t = passed < length ? passed / length : 1.0f;
    // Read anew each frame because the vehicle keeps moving during the flight.
    Vec3 goal = target->chassisCenter();
    transform().setPosition(position + (goal - position) * t);
  }
}

ENGINE_REGISTER_COMPONENT(CollectableScript)

}  // namespace cragway
