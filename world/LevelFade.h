#pragma once

// When the camera fade plays in a level: the level fades in from the sky
// colour as it starts, and once the ride has ended it fades most of the way
// back behind the result panel. Between the two the fade is switched off, so
// a ride pays for no extra full-screen pass. It sits on the level camera
// beside its AlphaEffect and drives that effect's `alpha`; it runs on real
// time, so a paused or stopped clock does not hold it.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "level/LevelManager.h"
#include "world/AlphaEffect.h"

namespace cragway {

class LevelFade final : public engine::Component {
  ENGINE_COMPONENT(LevelFade)

  engine::Ref<AlphaEffect> alphaEffect;      // the camera's fade (its own object's when not set)
  engine::Ref<LevelManager> levelManager;    // whose ride's end dims the level (none: no dimming)
  float fadeInSeconds = 0.8f;
  float endAlpha = 0.45f;                    // how much of the level shows behind the result
  float fadeOutSeconds = 0.6f;

  enum class Phase { FadingIn, Riding, FadingOut, Ended };
  Phase phase() const { return phase_; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void Show(float alpha);
  Phase phase_ = Phase::FadingIn;
  float elapsed_ = 0;
  float from_ = 1;  // the alpha a fade-out starts from
};

}  // namespace cragway
