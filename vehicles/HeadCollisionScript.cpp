/*
 * Turns contacts of the head into a crash and animates the hat. Awake looks up the car script and
 * the body and puts on the first hat. Each accepted contact then releases the driver and drops a
 * hat still worn, while effect and sound also need a squared speed above `impact`. Update feeds
 * the body's vertical speed to the hat as a blend weight.
 */
#include "vehicles/HeadCollisionScript.h"

#include "services/AudioManager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioFields.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"

namespace cragway {

using namespace engine;

void HeadCollisionScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("car", car)
      .field("headSmashFX", headSmashFX)
      .field("headSmash", headSmash)
      .field("hatPosition", hatPosition)
      .field("hatInstance", hatInstance);
}

void HeadCollisionScript::Awake() {
  script = car ? car->GetComponent<CarScript>() : nullptr;
  body = GetComponent<Rigidbody2D>();
  if (hatInstance)
    if (const Prefab* hatTemplate = hatInstance.get()) AddHat(*hatTemplate);
}

void HeadCollisionScript::AddHat(const Prefab& hatTemplate) {
  if (!hatPosition) return;
  Transform& seat = *hatPosition;
  // Only the seat's first child is removed, so the seat should hold nothing but the hat.
  if (seat.childCount() > 0) Object::Destroy(&seat.GetChild(0)->gameObject());
  GameObject* copy = Instantiate(hatTemplate, &seat.gameObject());
  if (copy) copy->transform().setLocalPosition({0, 0, 0});
  hat = copy;
  hatDetached = false;
  hatRenderer = copy ? copy->GetComponentInChildren<HatMesh>(true) : nullptr;
}

void HeadCollisionScript::DetachHat() {
  // Set before the null check, so a bare head is not handled again on later contacts.
  hatDetached = true;
  GameObject* h = hat.get();
  if (!h) return;
  for (Collider2D* c : h->GetComponentsInChildren<Collider2D>(true)) c->setEnabled(true);
  auto* rb = h->AddComponent<Rigidbody2D>();
  rb->setMass(0.01f);
  rb->setDrag(1);
  rb->setAngularDrag(0.5f);
}

// A squared speed of 80 gives 0.8; 60 or less gives 0.6, and 100 or more gives 1.
float HeadCollisionScript::SmashVolume(float squaredSpeed) { return std::clamp(squaredSpeed / 100.0f, 0.6f, 1.0f); }

void HeadCollisionScript::PlaySmashSound(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  AudioManager::PlaySfxClip(clip, volumeScale);
}

void HeadCollisionScript::OnCollisionEnter2D(const Collision2D& collision) {
  GameObject* other = collision.gameObject();
  // Rejecting contacts without points also keeps GetContact(0) below valid.
  if ((other && other->layer() == kInteractiveLayer) || collision.contactCount() == 0) return;

  // Every such contact throws the driver out, not only the first.
  if (CarScript* vehicle = script.get()) vehicle->ReleaseCharacter();
  if (!hatDetached) DetachHat();

  float i = collision.relativeVelocity().sqrMagnitude();
  if (i <= impact) return;
  // `impact` starts at 0, so the first moving contact passes; later ones need a speed above about
  // 4.5, whose square is 20.
  impact = kRepeatImpact;

  if (headSmashFX)
    if (const Prefab* fx = headSmashFX.get()) {
      Vec2 p = collision.GetContact(0).point;
      Vec2 v = body ? body->velocity() : Vec2{};
      Vec3 e = transform().eulerAngles();
      float z = std::atan2(v.x, v.y) * 57.29578f;  // the velocity's angle from +y
      Instantiate(*fx, Vec3{p.x, p.y, 0}, Quat::Euler(e.x, e.y, z));
    }

  if (playSoundFx && headSmash) {
    PlaySmashSound(headSmash, SmashVolume(i));
    // A contact during the gap is silent but can still spawn the effect.
    playSoundFx = false;
    StartCoroutine(DelaySound());
  }
}

Routine HeadCollisionScript::DelaySound() {
  co_await WaitForSeconds{kSoundGapSeconds};
  playSoundFx = true;
}

void HeadCollisionScript::Update() {
  HatMesh* renderer = hatRenderer.get();
  if (!renderer) return;
  float w = (body ? body->velocity().y : 0) * -12;
  // Random flutter in a fast fall: a speed of -10 gives 120, which becomes 100 to 119.
  if (w > 90) w += static_cast<float>(std::uniform_int_distribution<int>(-20, -1)(rng_));
  renderer->SetBlendShapeWeight(0, w);
}

ENGINE_REGISTER_COMPONENT(HeadCollisionScript)

}  // namespace cragway
