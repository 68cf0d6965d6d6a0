#pragma once

// The settings panel's controllers: the game's switches (ghost, shadows,
// inverted tilt, inverted pedals), each stored and saved the moment it
// changes and read again each time the panel is shown; the account rows;
// the support and privacy links; the player's identifier and the version.
// Beside it the sound switches (AudioSettingsScript), the expandable panel
// of further options (MoreOptions) and the rendering quality buttons
// (QualityScript).

#include "core/GameManager.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/anim/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Effects.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class SettingsScript final : public LocalizedBehaviour {
  ENGINE_COMPONENT(SettingsScript)

  engine::Ref<engine::Toggle> ghostToggle;
  engine::Ref<engine::Toggle> shadowToggle;
  engine::Ref<engine::Toggle> tiltToggle;
  engine::Ref<engine::Toggle> accelerateToggle;
  engine::Ref<engine::Shadow> textShadow;  // follows the shadows switch
  engine::Ref<engine::Image> tiltBackground;        // shown while the tilt switch is off
  engine::Ref<engine::Image> accelerateBackground;  // shown while the pedals switch is off
  // The social sign-in row: its sign-in button, the check shown while
  // signed in, and (ours, for the desktop) the sign-out button beside it.
  engine::Ref<engine::GameObject> facebookAccount;
  engine::Ref<engine::Button> facebookButton;
  engine::Ref<engine::GameObject> facebookCheck;
  engine::Ref<engine::Button> facebookSignOutButton;
  // The games-service row, hidden where the device has no games service.
  engine::Ref<engine::GameObject> nativeAccount;
  engine::Ref<engine::Text> nativeText;
  engine::Ref<engine::Button> nativeButton;
  engine::Ref<engine::GameObject> nativeCheck;
  engine::Ref<engine::Text> playerIdText;  // may be absent
  engine::Ref<engine::Text> versionText;   // may be absent

  // A tab of the panel comes to the front (drawn over the others).
  void SelectedTab(engine::Transform* tab);
  void OnGhostToogleValueChanged(bool v);
  void OnShadowToogleValueChanged(bool v);
  void OnTiltToogleValueChanged(bool v);
  void OnAccelerateToogleValueChanged(bool v);
  void OpenSupport();
  void OpenPrivacy();
  void OnFacebookLogIn();
  void OnFacebookLogOut();
  void OnNativeLogIn();
  // The account rows after the sign-in state (on every state change).
  void CheckAccount();

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  void UpdateVersionText();
  void UpdatePlayerIdText();
  GameManager::StateChangedSubscription subscription_;
};

// The music and effects switches: each is on while its sound is off.
class AudioSettingsScript final : public engine::Component {
  ENGINE_COMPONENT(AudioSettingsScript)

  engine::Ref<engine::Toggle> musicToggle;  // may be absent
  engine::Ref<engine::Toggle> sfxToggle;    // may be absent
  bool disabled = true;  // until its first frame the handlers do nothing

  void ToggleMusic();
  void ToggleSfx();

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

// The expandable panel of further options: closed each time it is shown,
// opened and closed by its toggle through the animator's flag "On" (and,
// without an animation, by showing the panel itself).
class MoreOptions final : public engine::Component {
  ENGINE_COMPONENT(MoreOptions)

  engine::Ref<engine::Animator> panelAnimator;
  engine::Ref<engine::Toggle> button;
  engine::Ref<engine::GameObject> panel;  // shown while open

  void OnValueChanged(bool on);

  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
};

// Steps the rendering quality one level up or down, applied and stored at once.
class QualityScript final : public engine::Component {
  ENGINE_COMPONENT(QualityScript)

  void IncreaseQuality();
  void DecreaseQuality();
};

}  // namespace cragway
