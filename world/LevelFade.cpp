#include "world/LevelFade.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace cragway {

using namespace engine;

namespace {
// Eases in and out, so neither end of a fade starts with a jump in speed.
float Ease(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
}  // namespace

void LevelFade::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("alphaEffect", alphaEffect).field("levelManager", levelManager);
  f.field("fadeInSeconds", fadeInSeconds).field("endAlpha", endAlpha).field("fadeOutSeconds", fadeOutSeconds);
}

void LevelFade::Awake() {
  if (!alphaEffect) alphaEffect.reset(GetComponent<AlphaEffect>());
}

void LevelFade::Start() {
  phase_ = Phase::FadingIn;
  elapsed_ = 0;
  Show(fadeInSeconds > 0 ? 0.0f : 1.0f);
}

void LevelFade::Update() {
  elapsed_ += Time::unscaledDeltaTime();
  const LevelManager* lm = levelManager.get();
  if (lm && !lm->playing() && (phase_ == Phase::FadingIn || phase_ == Phase::Riding)) {
    // The ride is over: dim from wherever the picture is now.
    const AlphaEffect* fx = alphaEffect.get();
    from_ = fx && fx->enabled() ? fx->alpha : 1.0f;
    phase_ = Phase::FadingOut;
    elapsed_ = 0;
  }
  switch (phase_) {
    case Phase::FadingIn:
      if (elapsed_ < fadeInSeconds) {
        Show(Ease(elapsed_ / fadeInSeconds));
        return;
      }
      phase_ = Phase::Riding;
      if (AlphaEffect* fx = alphaEffect.get()) {
        fx->alpha = 1;
        fx->setEnabled(false);  // drawn through at alpha 1 the image stays as it is: save the pass
      }
      return;
    case Phase::FadingOut: {
      const float t = fadeOutSeconds > 0 ? elapsed_ / fadeOutSeconds : 1.0f;
      Show(from_ + (endAlpha - from_) * Ease(t));
      if (t >= 1) phase_ = Phase::Ended;
      return;
    }
    case Phase::Riding:
    case Phase::Ended:
      return;
  }
}

void LevelFade::Show(float alpha) {
  AlphaEffect* fx = alphaEffect.get();
  if (!fx) return;
  fx->alpha = alpha;
  fx->setEnabled(true);
}

ENGINE_REGISTER_COMPONENT(LevelFade)

}  // namespace cragway
