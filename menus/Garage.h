#pragma once

// The garage: a carousel of vehicle cards (each with a live preview, name,
// description and price) that is dragged or turned by the keys and snaps to
// one card, with a select button and price tag for the middle card; the
// upgrade rows of the chosen vehicle; and the header's coin counter with the
// time a coin doubler still runs.

#include <string>
#include <vector>

#include "core/GameManager.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/render/AssetFields.h"
#include "engine/ui/Image.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "menus/IKeyListener.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class ConverterScript;
class PriceTag;
class PurchaseAlert;
class VehicleIdentity;

// A card of the carousel.
class SelectableScript : public engine::Component {
  ENGINE_COMPONENT(SelectableScript)

  ~SelectableScript() override = 0;
  virtual std::string ButtonCaptionText() = 0;
  virtual void Select() = 0;
  virtual std::string identifier() const { return _identifier; }

 protected:
  SelectableScript() = default;
  void setIdentifier(std::string id) { _identifier = std::move(id); }
  std::string _identifier;
};

// The carousel: cards side by side in a scroll view's content, `gap` apart,
// each centred by its own position; a drag ends on the card the flick points
// at, the arrow keys turn one card, Return selects the middle one.
class ScrollRectScript final : public engine::Component,
                               public IKeyListener,
                               public engine::IBeginDragHandler,
                               public engine::IEndDragHandler {
  ENGINE_COMPONENT(ScrollRectScript)

  float gap = 20;
  float scrollDuration = 0.25f;
  bool inverseOrder = false;
  float sideScale = 0.86f;  // cards away from the middle are drawn this much smaller
  engine::Ref<engine::GameObject> selectButton;
  engine::Ref<engine::Text> selectCaption;
  engine::Ref<PriceTag> priceTag;

  engine::ScrollRect* scroll() const { return scroll_.get(); }
  const std::vector<engine::Ref<engine::RectTransform>>& items() const { return items_; }
  const std::vector<float>& positions() const { return positions_; }
  bool scrolling() const { return scrolling_; }

  // Lays the cards out (when created, and when the view's width changes).
  void Layout();
  // Jumps to the card with that identifier (no animation).
  void ScrollTo(const std::string& identifier);
  // Animated scroll to card k.
  void ScrollToIndex(int k);
  // The card nearest to the centre, and its index.
  SelectableScript* GetSelected() const;
  int nearestIndex() const;
  void Select();
  // Middle-card controls: on every position change and state change.
  void OnScroll();

  bool OnKeyDown() override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  float position() const;
  void SetPosition(float x);
  int nearest(float x) const;
  engine::Ref<engine::ScrollRect> scroll_;
  std::vector<engine::Ref<engine::RectTransform>> items_;
  std::vector<float> positions_;
  bool scrolling_ = false;
  double startTime_ = 0;
  float startPosition_ = 0, targetPosition_ = 0;
  float laidOutWidth_ = -1;
  GameManager::StateChangedSubscription subscription_;
};

class VehicleButtonScript final : public SelectableScript {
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
  std::string identifier() const override;
  bool comingSoon() const;
  void Select() override;
  std::string ButtonCaptionText() override { return {}; }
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
