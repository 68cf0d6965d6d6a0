#pragma once

// The heads-up display of a ride, beside UIScript on the interface object:
// coins, distance, time, the progress bar with the player, ghost, best and
// goal markers, the fuel gauge, and the two pedals with their keys. It
// shows the ride state it reads and feeds the ride's pedal input from the
// on-screen pedals (source Screen) and the pedal keys (source Keys).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ComponentCache.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/render/AssetFields.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "level/FuelGaugeScript.h"
#include "level/GaugeScript.h"
#include "level/PedalInput.h"
#include "level/RideState.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class PedalButton;
class UIScript;

class RideHud final : public LocalizedBehaviour {
  ENGINE_COMPONENT(RideHud)

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::GameObject> leftPedal, rightPedal;
  // The pictures of the gas and brake pedals, put on whichever side each works.
  std::shared_ptr<engine::Sprite> gasPedalSprite, brakePedalSprite;
  engine::Ref<engine::GameObject> hudPanel;
  engine::Ref<engine::Text> coinsText, distanceText, timeText;
  engine::Ref<engine::GameObject> fuelGauge;  // a GaugeScript or FuelGaugeScript
  engine::Ref<engine::GameObject> positionMarker, ghostPositionMarker, bestDistanceMarker, goalMarker;

  // ---- own state ----
  engine::Ref<PedalButton> forwardPedal, reversePedal;  // after the inversion setting
  int32_t smoothCoins = -1;  // coin count shown
  float smoothTime = -1;     // time last shown
  float progressLength = 0;  // horizontal span of the progress bar
  std::string metreAbbreviation = "m";

  // Shows `ride`; runs every frame with the interface's ride state.
  void Refresh(const RideState& ride);
  // Feeds the pointer state of the on-screen pedals to the ride's pedals.
  void SyncPedals();
  // The ride is over: the pedals let go and the display hides.
  void RideEnded();

  // The next value of a coin counter showing `shown` on its way to `target`.
  static int32_t NextCoinCount(int32_t shown, int32_t target);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnLanguageChanged(LanguageService& service) override;

 private:
  void SetUpPedals();
  // The keys of each pedal for this ride, after the player's bindings.
  std::vector<int> forwardKeys_, reverseKeys_;
  void OnScreenPedal(Pedal pedal, bool held);
  void ReadPedalKeys(const RideState& ride);
  void RefreshProgressBar(const RideState& ride);

  // A text that shows a number: the string last written for it, so that a
  // frame whose number did not change need not build the string again. The
  // text is rebuilt whenever something else wrote to it in between.
  class Label {
   public:
    // True when `text` still shows what Write put there for this number and unit.
    bool Current(const engine::Text* text, double number, std::string_view unit) const;
    // Shows `value` (the string for number and unit) on `text` and remembers it.
    void Write(engine::Text* text, double number, std::string_view unit, std::string value);

   private:
    const engine::Text* text_ = nullptr;
    double number_ = 0;
    std::string unit_;
    std::string written_;
  };
  Label distanceLabel_, timeLabel_;
  // The interface beside this part (null without one).
  UIScript* ui() const;
  mutable engine::Ref<UIScript> ui_;
  // Components of the authored objects (looked up again when they may have changed).
  ComponentCache<engine::RectTransform> markerRects_[4];  // goal, position, best distance, ghost
  ComponentCache<FuelGaugeScript> fuelGaugeScript_;
  ComponentCache<GaugeScript> gaugeScript_;
};

}  // namespace cragway
