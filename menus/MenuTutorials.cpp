/*
 * Picks the step a menu tutorial should point at, worked out anew on every call of Next from the
 * visible panels and the saved progress. No step counter is kept, so leaving a panel or coming
 * back to it needs no handling of its own. A null result means there is no step to show.
 */
#include "menus/MenuTutorials.h"

#include "core/GameManager.h"
#include "core/VehicleIdentity.h"

using namespace engine;

namespace cragway {
namespace {
// An unset panel counts as hidden, as does one whose parent is inactive.
bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

// The upgrade slot is fitted at its first level and at least that is bought.
bool AtFirstLevel(const std::string& vehicle, int slot) {
  return GameManager::GetEquippedUpgradeLevel(vehicle, slot) == 1 && GameManager::GetAvailableUpgradeLevel(vehicle, slot) >= 1;
}
}  // namespace

void BasicMenuTutorial::Reflect(Fields& f) {
  Tutorial::Reflect(f);
  f.field("firstLevel", firstLevel);
  f.field("levelSelect", levelSelect);
  f.field("vehicleSelect", vehicleSelect);
  f.field("play", play);
  f.field("levelSummary", levelSummary);
  f.field("vehicles", vehicles);
  f.field("upgrades", upgrades);
}

TutorialStep* BasicMenuTutorial::Next() {
  if (GameManager::FirstLevelCompleted()) return nullptr;
  if (Shown(levelSummary)) return levelSelect.get();
  if (Shown(vehicles)) return vehicleSelect.get();
  if (Shown(upgrades)) return play.get();
  return nullptr;
}

void UpgradeMenuTutorial::Reflect(Fields& f) {
  Tutorial::Reflect(f);
  f.field("secondLevel", secondLevel);
  f.field("levelSelect", levelSelect);
  f.field("vehicleSelect", vehicleSelect);
  f.field("upgradeSpeed", upgradeSpeed);
  f.field("upgradePower", upgradePower);
  f.field("confirmPurchase", confirmPurchase);
  f.field("play", play);
  f.field("levelSummary", levelSummary);
  f.field("vehicles", vehicles);
  f.field("upgrades", upgrades);
  f.field("purchaseAlert", purchaseAlert);
}

TutorialStep* UpgradeMenuTutorial::Next() {
  // Without a score record for the level there is no step yet, and a completed record ends the
  // steps.
  const auto best = GameManager::GetBestScore(std::string(Level));
  if (!best || best->Completed) return nullptr;
  if (Shown(levelSummary)) return levelSelect.get();
  if (Shown(vehicles)) return vehicleSelect.get();
  if (!Shown(upgrades)) return nullptr;
  // Asked before the slots, because the upgrade panel still counts as shown while the purchase
  // dialog is open.
  if (Shown(purchaseAlert)) return confirmPurchase.get();
  const VehicleIdentity* v = GameManager::vehicle();
  // Once slot 0 is fitted at level 2 this test fails and the choice moves on to slot 3, then to
  // play.
  if (v && AtFirstLevel(v->identifier, 0)) return upgradeSpeed.get();
  if (v && AtFirstLevel(v->identifier, 3)) return upgradePower.get();
  return play.get();
}

ENGINE_REGISTER_COMPONENT(BasicMenuTutorial)
ENGINE_REGISTER_COMPONENT(UpgradeMenuTutorial)

}  // namespace cragway
