/*
 * Runs the garage: a carousel of vehicle cards, the upgrade controls of the chosen vehicle, and
 * the coin display. Layout computes the content offset that centres each card, and scrolling,
 * snapping and selection all work on those offsets, so it must run before them. A selected card
 * hands its vehicle prefab to the menu, while UpgradeScript reads the chosen vehicle from
 * GameManager. Cards, carousel and coin text refresh through state-change subscriptions; the
 * upgrade controls refresh through Init and after their own changes.
 */
#include "menus/Garage.h"

#include <algorithm>

#include "core/GameServices.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "menus/Instructor.h"
#include "menus/ModalPanel.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/PurchaseAlert.h"
#include "menus/VehiclePreview.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "vehicles/CarScript.h"

using namespace engine;

namespace cragway {

SelectableScript::~SelectableScript() = default;

// ---- ScrollRectScript ----

void ScrollRectScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("gap", gap);
  f.field("scrollDuration", scrollDuration);
  f.field("inverseOrder", inverseOrder);
  f.field("sideScale", sideScale);
  f.field("selectButton", selectButton);
  f.field("selectCaption", selectCaption);
  f.field("priceTag", priceTag);
}

void ScrollRectScript::Awake() {
  scroll_ = GetComponent<ScrollRect>();
  Ref<ScrollRectScript> self(this);
  if (scroll_)
    scroll_->onValueChanged.AddListener([self](Vec2) {
      if (self) self->OnScroll();
    });
  if (selectButton)
    if (auto* b = selectButton->GetComponent<Button>())
      b->onClick.AddListener([self] {
        if (self) self->Select();
      });
  // Buying a vehicle moves no card, yet the price and the caption must change, so a state change
  // refreshes them through OnScroll.
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->OnScroll();
  });
}

void ScrollRectScript::Start() {
  Layout();
  const std::string last = PlayerPrefs::GetString("last_vehicle", "");
  if (!last.empty()) ScrollTo(last);
  // Needed as well when no last vehicle is stored, since ScrollTo refreshes the cards only on a
  // match.
  OnScroll();
}

// Lays the cards out in a row and records in positions_ the content offset that centres each one.
// With a view 800 wide, three cards 300 wide and a gap of 20, the centres lie at 400, 720 and
// 1040, the offsets are 0, -320 and -640, and the content is 1440 wide. Does nothing without a
// content or view rectangle.
void ScrollRectScript::Layout() {
  ScrollRect* s = scroll_.get();
  RectTransform* content = s ? s->content.get() : nullptr;
  auto* view = GetComponent<RectTransform>();
  if (!content || !view) return;
  const float keep = position();
  // The middle card is remembered by its index, because the offsets are computed anew below.
  const int wasAt = positions_.empty() ? -1 : nearest(keep);
  items_.clear();
  const size_t n = content->gameObject().childCount();
  for (size_t i = 0; i < n; ++i) {
    GameObject& c = content->gameObject().child(inverseOrder ? n - 1 - i : i);
    if (auto* rt = c.GetComponent<RectTransform>()) items_.emplace_back(rt);
  }
  const float w = view->rect().width;
  laidOutWidth_ = w;
  positions_.assign(items_.size(), 0.0f);
  float centre = w / 2, last = w / 2;
  for (size_t k = 0; k < items_.size(); ++k) {
    RectTransform* card = items_[k].get();
    if (k > 0) centre += items_[k - 1]->sizeDelta().x / 2 + card->sizeDelta().x / 2 + gap;
    card->setAnchorMin({0, 0.5f});
    card->setAnchorMax({0, 0.5f});
    card->setAnchoredPosition({centre, card->anchoredPosition().y});
    positions_[k] = -(centre - w / 2);
    last = centre;
  }
  content->setAnchorMin({0, 0.5f});
  content->setAnchorMax({0, 0.5f});
  content->setPivot({0, 0.5f});
  // Half a view beyond the last centre lets the last card reach the middle, just as the first
  // starts there; without cards the content is as wide as the view.
  content->setSizeDelta({items_.empty() ? w : last + w / 2, view->rect().height});
  if (wasAt >= 0 && wasAt < static_cast<int>(positions_.size())) SetPosition(positions_[static_cast<size_t>(wasAt)]);
}

float ScrollRectScript::position() const {
  ScrollRect* s = scroll_.get();
  return s && s->content ? s->content->anchoredPosition().x : 0.0f;
}

void ScrollRectScript::SetPosition(float x) {
  ScrollRect* s = scroll_.get();
  if (!s || !s->content) return;
  Vec2 p = s->content->anchoredPosition();
  p.x = x;
  s->content->setAnchoredPosition(p);
}

// Finds the offset closest to x; on a tie the lower index stays. With no offsets it returns 0,
// which is then no valid index, so callers test for an empty list first.
int ScrollRectScript::nearest(float x) const {
  int best = 0;
  for (size_t i = 1; i < positions_.size(); ++i)
    if (std::fabs(positions_[i] - x) < std::fabs(positions_[static_cast<size_t>(best)] - x)) best = static_cast<int>(i);
  return best;
}

int ScrollRectScript::nearestIndex() const { return positions_.empty() ? -1 : nearest(position()); }

SelectableScript* ScrollRectScript::GetSelected() const {
  const int k = nearestIndex();
  if (k < 0 || !items_[static_cast<size_t>(k)]) return nullptr;
  return items_[static_cast<size_t>(k)]->gameObject().GetComponent<SelectableScript>();
}

// Jumps to the card without animation. A running glide is ended first, or the next Update would
// pull the content back onto its path. An unknown identifier changes nothing.
void ScrollRectScript::ScrollTo(const std::string& identifier) {
  for (size_t k = 0; k < items_.size(); ++k) {
    auto* card = items_[k] ? items_[k]->gameObject().GetComponent<SelectableScript>() : nullptr;
    if (card && card->identifier() == identifier) {
      scrolling_ = false;
      if (scroll_) scroll_->StopMovement();
      SetPosition(positions_[k]);
      OnScroll();
      return;
    }
  }
}

// Starts the glide that Update carries out, storing its start, target and time. Indexes outside
// the list are ignored.
void ScrollRectScript::ScrollToIndex(int k) {
  if (k < 0 || k >= static_cast<int>(positions_.size())) return;
  startTime_ = Time::timeSinceLevelLoad();
  startPosition_ = position();
  targetPosition_ = positions_[static_cast<size_t>(k)];
  if (scroll_) scroll_->StopMovement();
  scrolling_ = true;
}

void ScrollRectScript::Select() {
  if (SelectableScript* card = GetSelected()) card->Select();
}

void ScrollRectScript::Update() {
  if (auto* view = GetComponent<RectTransform>(); view && view->rect().width != laidOutWidth_) Layout();
  if (!scrolling_) return;
  const double elapsed = Time::timeSinceLevelLoad() - startTime_;
  // A duration of 0 or less jumps straight to the target. With a duration of 0.5 seconds, 0.125
  // seconds in gives t = 0.25: from 0 towards -320 the content stands at -80.
  const float t = scrollDuration > 0 ? std::clamp(static_cast<float>(elapsed / scrollDuration), 0.0f, 1.0f) : 1.0f;
  SetPosition(startPosition_ + (targetPosition_ - startPosition_) * t);
  // Keeps the scroll view's own inertia from moving the content against the glide.
  if (scroll_) scroll_->StopMovement();
  if (elapsed >= scrollDuration) scrolling_ = false;
}

void ScrollRectScript::OnBeginDrag(PointerEventData&) { scrolling_ = false; }

void ScrollRectScript::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || positions_.empty()) return;
  const float v = scroll_ ? scroll_->velocity().x : 0.0f;
  // Half the velocity is added to guess where the fling would end. At -100 with a velocity of -600
  // the guess is -400, so offsets 0, -320 and -640 give card 1; without a fling it would snap back
  // to card 0.
  ScrollToIndex(nearest(position() + 0.5f * v));
}

// Redraws what depends on the middle card: the cards' scales, the select button, the price and the
// caption. It is called for scrolling and for changes of the game state, so it must also work
// before the first layout.
void ScrollRectScript::OnScroll() {
  // Cards away from the middle are drawn smaller, by their distance from it.
  auto* view = GetComponent<RectTransform>();
  const float x = position();
  for (size_t k = 0; k < items_.size() && k < positions_.size(); ++k) {
    RectTransform* card = items_[k].get();
    if (!card) continue;
    const float width = std::max(1.0f, card->sizeDelta().x + gap);
    // The distance is measured in card widths and capped at 1. Halfway between cards 320 apart d
    // is 0.5, and a sideScale of 0.8 gives a scale of 0.9. The lower bound of 1 on the width
    // prevents a division by zero.
    const float d = std::min(1.0f, std::fabs(positions_[k] - x) / width);
    const float s = 1 - (1 - sideScale) * d;
    card->transform().setLocalScale({s, s, 1});
  }
  (void)view;
  if (items_.empty()) return;  // not laid out yet
  auto* card = dynamic_cast<VehicleButtonScript*>(GetSelected());
  const VehicleIdentity* v = card ? card->vehicle() : nullptr;
  if (selectButton) {
    const bool show = card && !card->comingSoon();
    const bool was = selectButton->activeSelf();
    selectButton->SetActive(show);
    // Back from a card that cannot be chosen: the keys' focus returns to the select button.
    if (show && !was)
      if (EventSystem* es = EventSystem::current()) {
        GameObject* sel = es->currentSelectedGameObject();
        bool inPanel = false;
        // Climbs from the focused object to see whether it lies under the select button's parent;
        // focus elsewhere is left alone.
        for (GameObject* g = sel; g && !inPanel; g = g->parent()) inPanel = g == selectButton->parent();
        if (inPanel || !sel) es->SetSelectedGameObject(selectButton.get());
      }
  }
  if (!v) return;
  const bool owned = GameManager::IsVehicleUnlocked(v->identifier);
  if (priceTag) priceTag->SetPrice(owned ? std::nullopt : std::optional<Price>(Price(v->priceGems, v->price)));
  if (selectCaption) selectCaption->setText(Localization::GetUppercasedText(owned ? "menu.select" : "menu.buy"));
}

// Returns true when the key belongs to the carousel, even at either end, where an arrow moves
// nothing. During a glide it claims no key, since the middle card is still changing.
bool ScrollRectScript::OnKeyDown() {
  if (scrolling_) return false;
  const int k = nearestIndex();
  if (k < 0) return false;
  const bool submit = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::JoystickButton0);
  if (Input::GetKeyDown(KeyCode::RightArrow)) {
    if (k + 1 < static_cast<int>(positions_.size())) {
      AudioManager::PlayClick();
      ScrollToIndex(k + 1);
    }
    return true;
  }
  if (Input::GetKeyDown(KeyCode::LeftArrow)) {
    if (k > 0) {
      AudioManager::PlayClick();
      ScrollToIndex(k - 1);
    }
    return true;
  }
  if (submit) {
    // A focused control of the panel already took Return as its own press.
    EventSystem* es = EventSystem::current();
    if (GameObject* sel = es ? es->currentSelectedGameObject() : nullptr; sel && sel->activeInHierarchy()) return true;
    Select();
    return true;
  }
  return false;
}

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

// The mark on the vehicle alone does not lock a card: the remote sneakPeek setting or an already
// unlocked vehicle lifts it. A card without a vehicle is not coming soon.
bool VehicleButtonScript::comingSoon() const {
  const VehicleIdentity* v = vehicle();
  return v && v->comingSoon && !GameServices::remoteConfiguration().sneakPeek && !GameManager::IsVehicleUnlocked(v->identifier);
}

void VehicleButtonScript::Awake() {
  Ref<VehicleButtonScript> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->CaptionCheck();
  });
  // A press on the middle card chooses it; on another card turns the carousel to it.
  if (button) button->onClick.AddListener([self] {
    if (!self) return;
    auto* carousel = self->GetComponentInParent<ScrollRectScript>();
    if (!carousel) {
      self->Select();
      return;
    }
    if (carousel->GetSelected() == self.get()) {
      self->Select();
      return;
    }
    // ScrollToIndex counts in the order of items(), which inverseOrder can reverse against the
    // child order, so the card's index is looked up there.
    for (size_t k = 0; k < carousel->items().size(); ++k)
      if (carousel->items()[k].get() == self->GetComponent<RectTransform>()) {
        AudioManager::PlayClick();
        carousel->ScrollToIndex(static_cast<int>(k));
      }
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
  // A gem price takes precedence: priceGems 30 and price 5000 show 30 with the gem icon, while
  // priceGems 0 shows 5000 with the coin icon.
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
  // The authored width is taken before Refresh resizes the bar, as it stands for the full scale at
  // maxLevel.
  if (availableProgressBar) progressBarSize_ = availableProgressBar->sizeDelta();
  Ref<UpgradeScript> self(this);
  if (upgradeButton) upgradeButton->onClick.AddListener([self] {
    if (self) self->Upgrade();
  });
  if (downgradeButton) downgradeButton->onClick.AddListener([self] {
    if (self) self->Downgrade();
  });
}

// Prepares the control for the current vehicle; stepLength and maxLevel must be set here before
// Refresh uses them. With a bar 400 wide and 20 levels a step is 20, so level 5 fills 100. The
// level count is kept at 1 or more because the width is divided by it.
void UpgradeScript::Init() {
  const VehicleIdentity* v = GameManager::vehicle();
  maxLevel = std::max(1, GameManager::settings().upgradeMaxLevel);
  stepLength = progressBarSize_.x / static_cast<float>(maxLevel);
  const auto* car = dynamic_cast<const CarScript*>(v);
  // A car maps index to its own part number, which is used for the texts only; calls on the game
  // state take index itself.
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
  // Only when the equipped level equals the available one must the next be bought. Equipped 3 with
  // 3 available shows the price of level 4; equipped 3 with 5 available shows none, since level 4
  // is already owned.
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
  Instructor::Trigger();
}

void UpgradeScript::Upgrade() {
  const VehicleIdentity* v = GameManager::vehicle();
  AudioManager::PlayClick();
  if (!v) return;
  // An unlocked level is put on directly, without the alert or the coin converter.
  if (GameManager::IsUpgradeUnlocked(*v, index)) {
    GameManager::UpgradeVehicle(*v, index);
    UpgradeStep();
    return;
  }
  Ref<UpgradeScript> self(this);
  ShowUpgrageAlert(part, price, [self](int32_t coins, int32_t) {
    if (!self || !self->converterScript) return;
    // The returned value tells the converter whether the upgrade went through; on failure the
    // alert stays open. The vehicle is looked up again because the callback may run long after the
    // press.
    self->converterScript->Try(coins, [self] {
      const VehicleIdentity* veh = GameManager::vehicle();
      if (!self || !veh || !GameManager::UpgradeVehicle(*veh, self->index)) return false;
      if (self->purchaseAlert) self->purchaseAlert->gameObject().SetActive(false);
      self->UpgradeStep();
      return true;
    });
  });
  Instructor::Trigger();
}

void UpgradeScript::ShowUpgrageAlert(int32_t p, int32_t coins, std::function<void(int32_t, int32_t)> callback) {
  if (!purchaseAlert) return;
  const std::string key = "vehicle.upgrade" + std::to_string(p);
  purchaseAlert->Open(Localization::GetText(key), Localization::GetText(key + ".description"), coins, 0,
                      std::move(callback));
}

void UpgradeScript::Downgrade() {
  const VehicleIdentity* v = GameManager::vehicle();
  // The click sounds only when the downgrade succeeded, unlike in Upgrade, which clicks first.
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
    // A rise means the doubler was started or extended, so the timer is shown: going from 0 to 600
    // shows it, from 600 to 599 only rewrites the text.
    if (t > coinDoublerValidTime_ && coinDoublerTimer) coinDoublerTimer->SetActive(true);
    if (coinDoublerTimerText)
      coinDoublerTimerText->setText(Localization::GetText("coinDoubler.for") + " " +
                                    Utility::formatTime(t, GameServices::texts()));
  } else if (t == 0 && coinDoublerTimer) {
    coinDoublerTimer->SetActive(false);
  }
  coinDoublerValidTime_ = t;
}

ENGINE_REGISTER_COMPONENT(SelectableScript)
ENGINE_REGISTER_COMPONENT(ScrollRectScript)
ENGINE_REGISTER_COMPONENT(VehicleButtonScript)
ENGINE_REGISTER_COMPONENT(UpgradeScript)
ENGINE_REGISTER_COMPONENT(Coins)

}  // namespace cragway
