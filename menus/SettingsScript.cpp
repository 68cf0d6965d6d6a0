/*
 * Carries out what the settings controls ask for: it stores switches in PlayerPrefs, applies
 * shadows, sound and quality, and shows the state of the linked accounts. SettingsScript fills its
 * controls from the stored values when enabled, and its handlers write changes back and save them
 * at once. CheckAccount is the one place that sets the account rows, and it runs again on
 * enabling, on a game state change and after signing out. The sound switches, the folding panel
 * and the quality steps have small components of their own. References are tested before use, so a
 * panel may lack some of the controls.
 */
#include "menus/SettingsScript.h"

#include "core/DisplaySettings.h"
#include "core/GameServices.h"
#include "core/PlayerPrefsHelper.h"
#include "engine/core/Application.h"
#include "engine/core/LinkOpener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/storage/PlayerPrefs.h"
#include "menus/SupportLinks.h"
#include "online/DeviceInfo.h"
#include "online/ServerManager.h"
#include "online/SocialSdk.h"
#include "services/AudioManager.h"
#include "services/ExtendedLanguageManager.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

namespace {

void Store(const char* key, bool v) {
  PlayerPrefs::SetInt(key, v ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  PlayerPrefs::Save();
}

void ShowObject(const Ref<GameObject>& g, bool visible) {
  if (GameObject* o = g.get()) o->SetActive(visible);
}

void Interactable(const Ref<Button>& b, bool on) {
  if (Button* x = b.get()) x->setInteractable(on);
}

}  // namespace

// ---- SettingsScript ----

void SettingsScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("ghostToggle", ghostToggle);
  f.field("shadowToggle", shadowToggle);
  f.field("tiltToggle", tiltToggle);
  f.field("accelerateToggle", accelerateToggle);
  f.field("textShadow", textShadow);
  f.field("tiltBackground", tiltBackground);
  f.field("accelerateBackground", accelerateBackground);
  f.field("facebookAccount", facebookAccount);
  f.field("facebookButton", facebookButton);
  f.field("facebookCheck", facebookCheck);
  f.field("facebookSignOutButton", facebookSignOutButton);
  f.field("nativeAccount", nativeAccount);
  f.field("nativeText", nativeText);
  f.field("nativeButton", nativeButton);
  f.field("nativeCheck", nativeCheck);
  f.field("playerIdText", playerIdText);
  f.field("versionText", versionText);
}

// Account changes reach the panel through this subscription, which calls CheckAccount; the first
// call is made by hand so the rows are right before any change. The callback holds a Ref, so it
// does nothing once the script is gone.
void SettingsScript::Awake() {
  LocalizedBehaviour::Awake();
  Ref<SettingsScript> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->CheckAccount();
  });
  CheckAccount();
}

void SettingsScript::OnDestroy() {
  // Ends the subscription before the base class cleans up, so no state change arrives half way
  // through.
  subscription_.reset();
  LocalizedBehaviour::OnDestroy();
}

void SettingsScript::Start() { UpdateVersionText(); }

// Both lines mix a translated word with a value, so they are put together anew.
void SettingsScript::OnLanguageChanged(LanguageService&) {
  UpdateVersionText();
  UpdatePlayerIdText();
}

void SettingsScript::OnEnable() {
  // The switches as stored; on exactly when the stored value is 1.
  auto set = [](const Ref<Toggle>& t, const char* key, bool byDefault) {
    // Set without notification: otherwise filling the switches in would run the handlers, which
    // store the value again and play a click.
    if (Toggle* x = t.get()) x->SetIsOnWithoutNotify(PlayerPrefsHelper::GetBool(key, byDefault));
  };
  set(ghostToggle, PlayerPrefsKeys::GhostEnabled, true);
  set(shadowToggle, PlayerPrefsKeys::ShadowsEnabled, true);
  set(tiltToggle, PlayerPrefsKeys::InvertedTilt, false);
  set(accelerateToggle, PlayerPrefsKeys::InvertedAcceleration, false);
  if (Shadow* s = textShadow.get()) s->setEnabled(PlayerPrefsHelper::GetBool(PlayerPrefsKeys::ShadowsEnabled, true));
  // Read from the switches, so this must come after they are set. With inverted tilt stored as 1
  // the toggle is on, the backdrop is disabled and the row's light shows. A missing toggle counts
  // as off and keeps the backdrop.
  if (Image* b = tiltBackground.get()) b->setEnabled(!(tiltToggle && tiltToggle->isOn()));
  if (Image* b = accelerateBackground.get()) b->setEnabled(!(accelerateToggle && accelerateToggle->isOn()));
  UpdatePlayerIdText();
  CheckAccount();
}

void SettingsScript::UpdateVersionText() {
  if (Text* t = versionText.get()) t->setText(Localization::GetText("version") + ": " + Application::version());
}

void SettingsScript::UpdatePlayerIdText() {
  if (Text* t = playerIdText.get()) t->setText(Localization::GetText("playerId") + ": " + std::to_string(GameManager::playerId()));
}

void SettingsScript::SelectedTab(Transform* tab) {
  AudioManager::PlayClick();
  if (tab) tab->SetAsLastSibling();
}

void SettingsScript::OnGhostToogleValueChanged(bool v) {
  Store(PlayerPrefsKeys::GhostEnabled, v);
  AudioManager::PlayClick();
}

// One switch governs two things: the quality setting's shadows, which become hard shadows or none,
// and the drop shadow on the dialog's title, which shows the effect at once.
void SettingsScript::OnShadowToogleValueChanged(bool v) {
  PlayerPrefs::SetInt(PlayerPrefsKeys::ShadowsEnabled, v ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  QualitySettings::setShadows(v ? ShadowQuality::HardOnly : ShadowQuality::Disable);
  if (Shadow* s = textShadow.get()) s->setEnabled(v);
  PlayerPrefs::Save();
  AudioManager::PlayClick();
}

void SettingsScript::OnTiltToogleValueChanged(bool v) {
  PlayerPrefs::SetInt(PlayerPrefsKeys::InvertedTilt, v ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  if (Image* b = tiltBackground.get()) b->setEnabled(!(tiltToggle && tiltToggle->isOn()));
  PlayerPrefs::Save();
  AudioManager::PlayClick();
}

void SettingsScript::OnAccelerateToogleValueChanged(bool v) {
  PlayerPrefs::SetInt(PlayerPrefsKeys::InvertedAcceleration, v ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  if (Image* b = accelerateBackground.get()) b->setEnabled(!(accelerateToggle && accelerateToggle->isOn()));
  PlayerPrefs::Save();
  AudioManager::PlayClick();
}

// Sets each part outright from the current state, so it can be called at any time and as often as
// needed.
void SettingsScript::CheckAccount() {
  ShowObject(facebookAccount, true);
  const bool linked = ServerManager::IsLoggedIn();
  Interactable(facebookButton, !linked);
  ShowObject(facebookCheck, linked);
  // Sign In and Sign Out lie in the same place, so exactly one of them is made active.
  if (Button* b = facebookButton.get()) b->gameObject().SetActive(!linked);
  if (Button* b = facebookSignOutButton.get()) b->gameObject().SetActive(linked);
  if (Text* t = nativeText.get()) t->setText(ExtendedLanguageManager::ToUpper("Play Games", Localization::Language()));
  // Without Google Play services the whole row is hidden and the games service is not asked.
  if (GameServices::device().isGooglePlayServicesAvailable()) {
    ShowObject(nativeAccount, true);
    IGamesService& games = GameServices::gamesService();
    const std::string user = games.isAuthenticated() ? games.localUserId() : std::string();
    // An empty id means nobody is signed in to the games service, and the account check is then
    // skipped. The tick needs both: a signed in user and that user's id passing the check for
    // "google".
    const bool signedIn = !user.empty() && ServerManager::CheckAccount("google", user);
    Interactable(nativeButton, !signedIn);
    ShowObject(nativeCheck, signedIn);
  } else {
    ShowObject(nativeAccount, false);
  }
}

void SettingsScript::OnFacebookLogIn() {
  AudioManager::PlayClick();
  ServerManager::FacebookLogIn(nullptr);
}

void SettingsScript::OnFacebookLogOut() {
  AudioManager::PlayClick();
  if (ServerManager* s = ServerManager::instance())
    if (ISocialSdk* sdk = s->socialSdk()) sdk->LogOut();
  CheckAccount();
}

// Does not touch the row itself; it is redrawn by CheckAccount with the next state change.
void SettingsScript::OnNativeLogIn() {
  AudioManager::PlayClick();
  GameManager::Authenticate(false);
}

// Gathers player id, version, device model and system into the report from which the mail link is
// made.
void SettingsScript::OpenSupport() {
  AudioManager::PlayClick();
  SupportLinks::Report r;
  r.playerId = GameManager::playerId();
  r.version = Application::version();
  r.deviceModel = DeviceInfo::deviceModel();
  r.system = DeviceInfo::osVersion();
  LinkOpener::Open(SupportLinks::MailLink(r));
}

void SettingsScript::OpenPrivacy() {
  AudioManager::PlayClick();
  LinkOpener::Open(SupportLinks::PrivacyLink(Localization::Language()));
}

// ---- AudioSettingsScript ----

void AudioSettingsScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("musicToggle", musicToggle);
  f.field("sfxToggle", sfxToggle);
}

void AudioSettingsScript::Start() {
  if (Toggle* t = musicToggle.get()) t->setIsOn(!AudioManager::musicOn());
  if (Toggle* t = sfxToggle.get()) t->setIsOn(!AudioManager::sfxOn());
  // Cleared last: the two handlers return early while this is set, so the assignments above cannot
  // write the sound settings back or play a click through them.
  disabled = false;
}

void AudioSettingsScript::ToggleMusic() {
  if (disabled) return;
  // The switch is on while the music is off, hence the negation: toggle on gives
  // setMusicOn(false). A missing toggle counts as off and turns the music on.
  AudioManager::setMusicOn(!(musicToggle && musicToggle->isOn()));
  AudioManager::PlayClick();
}

void AudioSettingsScript::ToggleSfx() {
  if (disabled) return;
  AudioManager::setSfxOn(!(sfxToggle && sfxToggle->isOn()));
  AudioManager::PlayClick();
}

// ---- MoreOptions ----

void MoreOptions::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("panelAnimator", panelAnimator);
  f.field("button", button);
  f.field("panel", panel);
}

// Folds the panel when the page is enabled, so it is closed again after a change of tab as well as
// after reopening the dialog.
void MoreOptions::OnEnable() {
  if (Toggle* t = button.get()) t->setIsOn(false);
  if (GameObject* p = panel.get()) p->SetActive(false);
}

void MoreOptions::OnValueChanged(bool on) {
  AudioManager::PlayClick();
  // The animator is optional. BuildGamePage sets none, so there the panel simply appears and
  // disappears.
  if (Animator* a = panelAnimator.get()) a->SetBool("On", on);
  if (GameObject* p = panel.get()) p->SetActive(on);
}

// ---- QualityScript ----

void QualityScript::IncreaseQuality() {
  AudioManager::PlayClick();
  // The step is taken from the level in force at the press, not from a remembered one, so it stays
  // right if the quality was changed elsewhere.
  DisplaySettings::SetQualityLevel(QualitySettings::GetQualityLevel() + 1);
}

void QualityScript::DecreaseQuality() {
  AudioManager::PlayClick();
  DisplaySettings::SetQualityLevel(QualitySettings::GetQualityLevel() - 1);
}

ENGINE_REGISTER_COMPONENT(SettingsScript)
ENGINE_REGISTER_COMPONENT(AudioSettingsScript)
ENGINE_REGISTER_COMPONENT(MoreOptions)
ENGINE_REGISTER_COMPONENT(QualityScript)

}  // namespace cragway
