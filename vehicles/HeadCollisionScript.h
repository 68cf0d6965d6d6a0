#pragma once

// The driver's head: its first real contact throws the driver out of the
// vehicle (ReleaseCharacter, which the level reads as a crash), spawns the
// smash effect, plays the smash sound, knocks the hat off; every frame the
// hat wobbles with the head's vertical speed.

#include <memory>
#include <random>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "vehicles/CarScript.h"
#include "vehicles/HatMesh.h"

namespace cragway {

class HeadCollisionScript final : public engine::Component {
  ENGINE_COMPONENT(HeadCollisionScript)

  static constexpr int kInteractiveLayer = 11;
  static constexpr float kRepeatImpact = 20;     // squared speed needed after the first smash
  static constexpr float kSoundGapSeconds = 0.2f;

  // ---- authored ----
  engine::Ref<engine::GameObject> car;  // the vehicle's root
  engine::PrefabRef headSmashFX;        // may be none
  std::shared_ptr<engine::AudioClip> headSmash;  // may be none
  engine::Ref<engine::Transform> hatPosition;
  engine::PrefabRef hatInstance;  // the hat template put on when created (may be none)

  // ---- state ----
  engine::Ref<engine::GameObject> hat;  // the hat on the head
  bool hatDetached = false;
  engine::Ref<HatMesh> hatRenderer;
  engine::Ref<CarScript> script;
  engine::Ref<engine::Rigidbody2D> body;
  bool playSoundFx = true;
  float impact = 0;  // squared relative speed a contact must exceed for effect and sound

  // Puts a copy of `hatTemplate` on the head, replacing the one there.
  void AddHat(const engine::Prefab& hatTemplate);
  // Lets the hat fall off as a light body of its own.
  void DetachHat();
  // Volume scale of the smash sound for a squared impact speed.
  static float SmashVolume(float squaredSpeed);
  // Where every smash sound is played; the one place to change when the
  // sounds move to the audio service.
  void PlaySmashSound(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;

 private:
  engine::Routine DelaySound();
  std::minstd_rand rng_{std::random_device{}()};
};

}  // namespace cragway
