/*
 * Turns the first vehicle touch into a single fall. Both contact handlers test falling() and then
 * call Detach, which starts the Collapse countdown and adds a body; storing that body in rb is
 * what shuts out later touches. Collapse waits, checks the renderer that Awake picked, and removes
 * the object.
 */
#include "world/CollapsingPlatform.h"

#include <random>

#include "engine/audio/AudioFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "level/LevelManager.h"
#include "world/PropSmash.h"

namespace cragway {

using namespace engine;

namespace {

// The generator is seeded once, on the first call, and shared by the platforms, so volumes vary
// from 0.4 up to 1.
float RandomVolume() {
  static std::minstd_rand rng{std::random_device{}()};
  return std::uniform_real_distribution<float>(0.4f, 1.0f)(rng);
}

}  // namespace

void CollapsingPlatform::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("platformDetachFX", platformDetachFX)
      .field("platformDestroyFX", platformDestroyFX)
      .field("levelManager", levelManager)
      .field("audioClip", audioClip)
      .field("platform", platform)
      .field("waitSeconds", waitSeconds);
}

void CollapsingPlatform::Awake() {
  Renderer* r = nullptr;
  // A first child without a renderer leaves platform empty, as the object's own is tried only when
  // there are no children; Collapse then skips the destroy effect.
  if (gameObject().childCount() > 0) r = gameObject().child(0).GetComponent<Renderer>();
  else if (!(r = GetComponent<Renderer>())) r = gameObject().AddComponent<MeshRenderer>();
  platform.reset(r);
}

void CollapsingPlatform::OnCollisionEnter2D(const Collision2D& collision) {
  // Mass 0 makes Detach leave the new body's mass settings alone; the trigger path sets a mass of
  // 0.01.
  if (!falling() && OnVehicleLayer(collision.collider())) Detach(5, 0);
}

void CollapsingPlatform::OnTriggerEnter2D(Collider2D& other) {
  if (!falling() && OnVehicleLayer(&other)) Detach(0.01f, 0.01f);
}

void CollapsingPlatform::Detach(float drag, float mass) {
  StartCoroutine(Collapse());
  auto* body = gameObject().AddComponent<Rigidbody2D>();
  body->setDrag(drag);
  if (mass > 0) {
    body->setUseAutoMass(false);
    body->setMass(mass);
  }
  rb.reset(body);
  if (const Prefab* fx = platformDetachFX ? platformDetachFX.get() : nullptr)
    Instantiate(*fx, transform().position(), transform().rotation());
  PlayClip();
}

Routine CollapsingPlatform::Collapse() {
  co_await WaitForSeconds{waitSeconds};
  Renderer* r = platform.get();
  if (r && r->isVisible())
    if (const Prefab* fx = platformDestroyFX ? platformDestroyFX.get() : nullptr) {
      Instantiate(*fx, transform().position(), transform().rotation());
      PlayClip();
    }
  // Removal stands outside the visibility test, so an unseen platform goes too, just silently.
  Object::Destroy(&gameObject());
}

void CollapsingPlatform::PlayClip() {
  if (LevelManager* level = levelManager.get(); level && audioClip) level->PlaySfxClip(audioClip, RandomVolume());
}

ENGINE_REGISTER_COMPONENT(CollapsingPlatform)

}  // namespace cragway
