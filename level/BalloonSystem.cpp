#include "level/BalloonSystem.h"

#include "engine/core/GameObject.h"
#include "services/AudioManager.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(BalloonSystem)

void BalloonSystem::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("confetti", confetti);
  f.field("sfxFireworks", sfxFireworks);
  f.field("sfxCheering", sfxCheering);
  f.field("balloonsScript", balloonsScript);
}

void BalloonSystem::Celebrate() {
  if (sfxCheering) AudioManager::PlaySfxClip(sfxCheering, 1.0f);
  // The routine counts to 0 at once, so a second celebration while the first
  // burst is pending (the finish right after the unlock mark) starts no second
  // bursting that would pop the same balloons again.
  if (count < 0) StartCoroutine(ShootConfetti());
}

engine::Routine BalloonSystem::ShootConfetti() {
  while (true) {
    count += 1;
    if (count >= static_cast<int32_t>(balloonsScript.size())) break;
    co_await engine::WaitForSeconds{delay};
    if (BalloonScript* balloon = balloonsScript[static_cast<size_t>(count)].get(); balloon && !balloon->destroyPending()) {
      if (const engine::Prefab* effect = confetti.get())
        engine::Instantiate(*effect, balloon->Position(), engine::Quat::Identity());
      if (sfxFireworks) AudioManager::PlaySfxClip(sfxFireworks, 1.0f);
      balloon->DestroyBalloon();
    }
    delay = std::uniform_real_distribution<float>(kMinDelay, kMaxDelay)(random_);
  }
}

}  // namespace cragway
