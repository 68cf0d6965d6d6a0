#include "menus/Garage.h"

#include <algorithm>

#include "core/GameServices.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/PurchaseAlert.h"
#include "menus/VehiclePreview.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "vehicles/CarScript.h"

using namespace engine;

namespace cragway {

// ---- VehicleButtonScript ----

void VehicleButtonScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("vehiclePrefab", vehiclePrefab);
  f.field("button", button);
  f.field("titleText", titleText);
  f.field("subtitleText", subtitleText);
  f.field("priceTag", priceTag);
  f.field("priceText", priceText);
  f.field("priceIcon", priceIcon);
  f.field("coinSprite", coinSprite);
  f.field("gemSprite", gemSprite);
}

const VehicleIdentity* VehicleButtonScript::vehicle() const {
  const Prefab* p = vehiclePrefab.get();
  return p ? p->root().GetComponent<VehicleIdentity>() : nullptr;
}

std::string VehicleButtonScript::identifier() const {
  const VehicleIdentity* v = vehicle();
  return v ? v->identifier : std::string();
}

bool VehicleButtonScript::comingSoon() const {
  const VehicleIdentity* v = vehicle();
  return v && v->comingSoon && !GameServices::remoteConfiguration().sneakPeek && !GameManager::IsVehicleUnlocked(v->identifier);
}

void VehicleButtonScript::Awake() {
  Ref<VehicleButtonScript> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->CaptionCheck();
  });
  if (button) button->onClick.AddListener([self] {
    if (self) self->Select();
  });
}

void VehicleButtonScript::CaptionCheck() {
  const VehicleIdentity* v = vehicle();
  if (!v) return;
  const bool soon = comingSoon();
  if (titleText) titleText->setText(soon ? Localization::GetUppercasedText("comingSoon")
                                         : Localization::GetUppercasedText("vehicle." + v->identifier));
  if (subtitleText) subtitleText->setText(soon ? std::string() : Localization::GetText("vehicle." + v->identifier + ".description"));
  const bool owned = GameManager::IsVehicleUnlocked(v->identifier);
  if (priceTag) priceTag->SetActive(!owned && !soon);
  if (priceText) priceText->setText(v->priceGems > 0 ? std::to_string(v->priceGems) : std::to_string(v->price));
  if (priceIcon) {
    const auto& sprite = v->priceGems > 0 ? gemSprite : coinSprite;
    priceIcon->sprite = sprite;
    priceIcon->color = sprite ? Color::White() : v->priceGems > 0 ? menu::palette::kGem : menu::palette::kCoin;
  }
  if (button) button->setInteractable(!soon);
  if (auto* preview = GetComponentInChildren<VehiclePreview>(true)) preview->SetSilhouette(soon);
}

void VehicleButtonScript::Select() {
  if (comingSoon()) return;
  const Prefab* p = vehiclePrefab.get();
  auto* menu = GameObject::FindObjectOfType<MenuScript>();
  if (!p || !menu) return;
  Ref<VehicleButtonScript> self(this);
  menu->SelectCar(*p, [self](bool) {
    if (self) self->CaptionCheck();
  });
}

// ---- UpgradeScript ----

void UpgradeScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("index", index);
  f.field("upgradeButton", upgradeButton);
  f.field("upgradeBadge", upgradeBadge);
  f.field("downgradeButton", downgradeButton);
  f.field("titleText", titleText);
  f.field("priceText", priceText);
  f.field("equippedProgressBar", equippedProgressBar);
  f.field("availableProgressBar", availableProgressBar);
  f.field("converterScript", converterScript);
  f.field("purchaseAlert", purchaseAlert);
}

void UpgradeScript::Awake() {
  LocalizedBehaviour::Awake();
  if (availableProgressBar) progressBarSize_ = availableProgressBar->sizeDelta();
  Ref<UpgradeScript> self(this);
  if (upgradeButton) upgradeButton->onClick.AddListener([self] {
    if (self) self->Upgrade();
  });
  if (downgradeButton) downgradeButton->onClick.AddListener([self] {
    if (self) self->Downgrade();
  });
}

void UpgradeScript::Init() {
  const VehicleIdentity* v = GameManager::vehicle();
  maxLevel = std::max(1, GameManager::settings().upgradeMaxLevel);
  stepLength = progressBarSize_.x / static_cast<float>(maxLevel);
  const auto* car = dynamic_cast<const CarScript*>(v);
  part = car ? car->upgradeParts[static_cast<size_t>(index)] : index;
  if (titleText) titleText->setText(Localization::GetUppercasedText("vehicle.upgrade" + std::to_string(part)));
  Refresh();
}

void UpgradeScript::Refresh() {
  const VehicleIdentity* v = GameManager::vehicle();
  if (!v) return;
  const int32_t f = GameManager::GetEquippedUpgradeLevel(v->identifier, index);
  const int32_t b = GameManager::GetAvailableUpgradeLevel(v->identifier, index);
  if (downgradeButton) downgradeButton->gameObject().SetActive(f > 1);
  if (upgradeButton) upgradeButton->gameObject().SetActive(f < maxLevel);
  if (equippedProgressBar) equippedProgressBar->setSizeDelta({stepLength * static_cast<float>(f), progressBarSize_.y});
  if (availableProgressBar) availableProgressBar->setSizeDelta({stepLength * static_cast<float>(b), progressBarSize_.y});
  if (f == b && f < maxLevel) {
    price = GameManager::GetUpgradePrice(*v, index, f + 1);
    if (priceText) {
      priceText->gameObject().SetActive(true);
      priceText->setText(std::to_string(price));
    }
  } else {
    price = 0;
    if (priceText) priceText->gameObject().SetActive(false);
  }
  if (upgradeBadge) upgradeBadge->SetActive(GameManager::CanUpgrade(*v, index, f + 1));
}

void UpgradeScript::UpgradeStep() {
  onUpgrade.Invoke();
  Refresh();
}

void UpgradeScript::Upgrade() {
  const VehicleIdentity* v = GameManager::vehicle();
  AudioManager::PlayClick();
  if (!v) return;
  if (GameManager::IsUpgradeUnlocked(*v, index)) {
    GameManager::UpgradeVehicle(*v, index);
    UpgradeStep();
    return;
  }
  Ref<UpgradeScript> self(this);
  ShowUpgrageAlert(part, price, [self](int32_t coins, int32_t) {
    if (!self || !self->converterScript) return;
    self->converterScript->Try(coins, [self] {
      const VehicleIdentity* veh = GameManager::vehicle();
      if (!self || !veh || !GameManager::UpgradeVehicle(*veh, self->index)) return false;
      if (self->purchaseAlert) self->purchaseAlert->gameObject().SetActive(false);
      self->UpgradeStep();
      return true;
    });
  });
}

void UpgradeScript::ShowUpgrageAlert(int32_t p, int32_t coins, std::function<void(int32_t, int32_t)> callback) {
  if (!purchaseAlert) return;
  const std::string key = "vehicle.upgrade" + std::to_string(p);
  purchaseAlert->Open(Localization::GetText(key), Localization::GetText(key + ".description"), coins, 0,
                      std::move(callback));
}

void UpgradeScript::Downgrade() {
  const VehicleIdentity* v = GameManager::vehicle();
  if (v && GameManager::DowngradeVehicle(v->identifier, index)) {
    Refresh();
    AudioManager::PlayClick();
  }
}

// ---- Coins ----

void Coins::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("text", text);
  f.field("coinDoublerTimer", coinDoublerTimer);
  f.field("coinDoublerTimerText", coinDoublerTimerText);
}

void Coins::Awake() {
  Ref<Coins> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self && self->text) self->text->setText(std::to_string(GameManager::coins()));
  });
}

void Coins::Update() {
  if (Time::frameCount() % 15 != 0) return;
  const int64_t t = GameManager::CoinDoublerValidTime();
  if (t > 0 && t != coinDoublerValidTime_) {
    if (t > coinDoublerValidTime_ && coinDoublerTimer) coinDoublerTimer->SetActive(true);
    if (coinDoublerTimerText)
      coinDoublerTimerText->setText(Localization::GetText("coinDoubler.for") + " " +
                                    Utility::formatTime(t, GameServices::texts()));
  } else if (t == 0 && coinDoublerTimer) {
    coinDoublerTimer->SetActive(false);
  }
  coinDoublerValidTime_ = t;
}

ENGINE_REGISTER_COMPONENT(VehicleButtonScript)
ENGINE_REGISTER_COMPONENT(UpgradeScript)
ENGINE_REGISTER_COMPONENT(Coins)

}  // namespace cragway
