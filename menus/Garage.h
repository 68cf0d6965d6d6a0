#pragma once

// The garage: one card per vehicle with its name, description and price,
// the upgrade rows of the chosen vehicle, and the header's coin counter
// with the time a coin doubler still runs.

#include <string>

#include "core/GameManager.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/render/AssetFields.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class ConverterScript;
class PurchaseAlert;
class VehicleIdentity;

class VehicleButtonScript final : public engine::Component {
  ENGINE_COMPONENT(VehicleButtonScript)

  engine::PrefabRef vehiclePrefab;
  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> subtitleText;
  engine::Ref<engine::GameObject> priceTag;
  engine::Ref<engine::Text> priceText;
  engine::Ref<engine::Image> priceIcon;
  std::shared_ptr<engine::Sprite> coinSprite;
  std::shared_ptr<engine::Sprite> gemSprite;

  const VehicleIdentity* vehicle() const;
  std::string identifier() const;
  bool comingSoon() const;
  void Select();
  void CaptionCheck();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnEnable() override { CaptionCheck(); }

 private:
  GameManager::StateChangedSubscription subscription_;
};

class UpgradeScript final : public LocalizedBehaviour {
  ENGINE_COMPONENT(UpgradeScript)

  int index = 0;  // the upgrade slot 0..3
  engine::Ref<engine::Button> upgradeButton;
  engine::Ref<engine::GameObject> upgradeBadge;
  engine::Ref<engine::Button> downgradeButton;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> priceText;
  engine::Ref<engine::RectTransform> equippedProgressBar;
  engine::Ref<engine::RectTransform> availableProgressBar;
  engine::Ref<ConverterScript> converterScript;
  engine::Ref<PurchaseAlert> purchaseAlert;
  engine::Event<> onUpgrade;

  int32_t price = 0;  // coins for the next level, 0 when none is for sale
  int32_t part = 0;
  int32_t maxLevel = 1;
  float stepLength = 0;

  void Init();
  void Refresh();
  void Upgrade();
  void Downgrade();
  void ShowUpgrageAlert(int32_t part, int32_t price, std::function<void(int32_t, int32_t)> callback);

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  void UpgradeStep();
  engine::Vec2 progressBarSize_;
};

class Coins final : public engine::Component {
  ENGINE_COMPONENT(Coins)

  engine::Ref<engine::Text> text;
  engine::Ref<engine::GameObject> coinDoublerTimer;
  engine::Ref<engine::Text> coinDoublerTimerText;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;

 private:
  GameManager::StateChangedSubscription subscription_;
  int64_t coinDoublerValidTime_ = 0;
};

}  // namespace cragway
