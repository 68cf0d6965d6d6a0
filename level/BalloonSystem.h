#pragma once

// The finish celebration: a cheer, then the balloons burst one after another
// into confetti with a firework bang each.

#include <memory>
#include <random>
#include <vector>

#include "engine/audio/AudioFields.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"
#include "level/BalloonScript.h"

namespace cragway {

class BalloonSystem final : public engine::Component {
  ENGINE_COMPONENT(BalloonSystem)

  static constexpr float kFirstDelay = 0.05f;
  static constexpr float kMinDelay = 0.1f;
  static constexpr float kMaxDelay = 0.25f;

  // ---- authored ----
  engine::PrefabRef confetti;
  std::shared_ptr<engine::AudioClip> sfxFireworks, sfxCheering;
  std::vector<engine::Ref<BalloonScript>> balloonsScript;  // in bursting order

  // ---- state ----
  int32_t count = -1;        // the balloon being burst; -1 before the first
  float delay = kFirstDelay;  // wait before the next burst

  // Cheers and, the first time, starts the bursting. Called at the finish and
  // at the unlock mark.
  void Celebrate();

  void Reflect(engine::Fields& f) override;

 private:
  engine::Routine ShootConfetti();
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace cragway
