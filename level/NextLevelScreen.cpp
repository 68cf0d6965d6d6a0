/*
 * Shows which level comes next and launches it. Start fills the two texts, and Update polls the
 * keys and hands over to PlayNextLevel, which checks the scene, settles the vehicle, selects the
 * level and loads it, in that order.
 */
#include "level/NextLevelScreen.h"

#include "core/GameManager.h"
#include "core/PlayerPrefsHelper.h"
#include "core/SceneLoader.h"
#include "core/VehicleDescriptor.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/storage/PlayerPrefs.h"

using namespace engine;

namespace cragway {

void NextLevelScreen::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("titleText", titleText);
  f.field("hintText", hintText);
}

void NextLevelScreen::Start() {
  if (SceneLoader* loader = SceneLoader::Find()) loader->Hide();
  AudioManager::setMusicMode(MusicMode::Menu);
  const Level* next = GameManager::nextLevel();
  if (Text* t = titleText.get()) t->setText(next ? "Next level: " + next->identifier : "Every level is completed");
  std::string hint = next ? "Return: play    Esc: quit" : "Esc: quit";
  // Back here from a level that could not be loaded: say so.
  if (const std::string failed = SceneLoader::TakePendingFailure(); !failed.empty())
    hint = Localization::GetText("error.levelLoad") + " (" + failed + ")    " + hint;
  if (Text* t = hintText.get()) t->setText(hint);
}

bool NextLevelScreen::PlayNextLevel() {
  const Level* next = GameManager::nextLevel();
  if (!next) return false;
  // Tested before anything is selected, so a refusal leaves the chosen vehicle and level as they
  // were.
  if (!SceneManager::Exists(next->identifier)) {
    if (Text* t = hintText.get()) t->setText(next->identifier + " is not built yet.    Esc: quit");
    return false;
  }
  if (!GameManager::vehiclePrefab()) {
    // Two fallbacks: first the vehicle stored in the preferences, if it is still known and
    // unlocked, then the free vehicle of the settings. The prefab is tested again between them, so
    // the second applies only when the first selected nothing.
    std::string last = PlayerPrefs::GetString(PlayerPrefsKeys::LastVehicle, "");
    if (!last.empty() && VehicleDescriptor::Find(last) && GameManager::IsVehicleUnlocked(last)) GameManager::SelectVehicle(PrefabRef{"Vehicles/" + last});
    if (!GameManager::vehiclePrefab()) GameManager::SelectVehicle(GameManager::settings().freeVehicle);
  }
  // StartGame is given no level, so the selection has to come before it.
  GameManager::SelectLevel(*next);
  SceneLoader::Load(GameManager::StartGame());
  return true;
}

void NextLevelScreen::Update() {
  if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) || Input::GetMouseButtonDown(0)) {
    // The result is not needed: after a refusal the screen stays up and the next key press tries
    // again.
    PlayNextLevel();
  } else if (Input::GetKeyDown(KeyCode::Escape)) {
    Application::Quit(0);
  }
}

ENGINE_REGISTER_COMPONENT(NextLevelScreen)

}  // namespace cragway
