#pragma once

// The menu's two tutorials. The basic one leads a new player from the level
// summary through the garage to the start of a ride until the catalog's
// first level is completed; the upgrade one, while "forest02" is open and
// not completed, leads through buying the first upgrades. The world page
// has no step: it marks the next level with its own arrow.

#include "engine/core/GameObject.h"
#include "menus/Tutorial.h"

namespace cragway {

class BasicMenuTutorial final : public Tutorial {
  ENGINE_COMPONENT(BasicMenuTutorial)

  engine::Ref<TutorialStep> firstLevel;  // the first level's button (the world page's own arrow points there)
  engine::Ref<TutorialStep> levelSelect;
  engine::Ref<TutorialStep> vehicleSelect;
  engine::Ref<TutorialStep> play;
  engine::Ref<engine::GameObject> levelSummary;
  engine::Ref<engine::GameObject> vehicles;
  engine::Ref<engine::GameObject> upgrades;

  TutorialStep* Next() override;
  void Reflect(engine::Fields& f) override;
};

class UpgradeMenuTutorial final : public Tutorial {
  ENGINE_COMPONENT(UpgradeMenuTutorial)

  static constexpr const char* Level = "forest02";

  engine::Ref<TutorialStep> secondLevel;  // the level's button (marked by the world page's arrow)
  engine::Ref<TutorialStep> levelSelect;
  engine::Ref<TutorialStep> vehicleSelect;
  engine::Ref<TutorialStep> upgradeSpeed;
  engine::Ref<TutorialStep> upgradePower;
  engine::Ref<TutorialStep> confirmPurchase;
  engine::Ref<TutorialStep> play;
  engine::Ref<engine::GameObject> levelSummary;
  engine::Ref<engine::GameObject> vehicles;
  engine::Ref<engine::GameObject> upgrades;
  engine::Ref<engine::GameObject> purchaseAlert;

  TutorialStep* Next() override;
  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
