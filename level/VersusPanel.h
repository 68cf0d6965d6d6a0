#pragma once

// The panel that introduces the ghost before the ride, beside UIScript on
// the interface object: the player's own best with the cup filled to its
// progress, or another player's ride with avatar, nick and background
// colour; the ghost's distance and time. It lives from the end of the
// level's loading until the first pedal press.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ghosts/GhostMetadata.h"

namespace cragway {

class LevelCupMask;

class VersusPanel final : public engine::Component {
  ENGINE_COMPONENT(VersusPanel)

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::GameObject> versusPanel;
  engine::Ref<engine::Animator> versusAnimator;
  engine::Ref<engine::Text> versusNameText, versusDistanceText, versusTimeText;
  engine::Ref<engine::GameObject> versusLabel, versusPicture;
  engine::Ref<engine::Image> versusPictureBackground, versusPictureImage;
  engine::Ref<engine::GameObject> versusCup;
  engine::Ref<LevelCupMask> versusCupMask;

  // Fills the panel from the ghost's metadata and shows it.
  void Show(const GhostMetadata& ghost);
  // Lets the panel fade out ("Hidden" on its animator) and forgets the animator.
  void Hide();
  bool shown() const { return shown_; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  bool shown_ = false;
};

}  // namespace cragway
