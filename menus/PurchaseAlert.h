#pragma once

// The in-game-currency purchase confirmation, the global busy overlay and
// the converter that offers gems for the coins a purchase lacks.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace cragway {

class ModalPanel;

class PurchaseAlert final : public engine::Component {
  ENGINE_COMPONENT(PurchaseAlert)

  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> messageText;
  engine::Ref<engine::GameObject> watchAdButton;
  engine::Ref<engine::GameObject> jamsPriceTag;
  engine::Ref<engine::Text> jamsPriceText;
  engine::Ref<engine::GameObject> coinsPriceTag;
  engine::Ref<engine::Text> coinsPriceText;
  engine::Ref<engine::Button> buyButton;
  engine::Ref<engine::Button> cancelButton;

  int32_t coins = 0;
  int32_t jams = 0;
  std::function<void(int32_t coins, int32_t jams)> callback;

  void Open(const std::string& title, const std::string& message, int32_t coins, int32_t jams,
            std::function<void(int32_t, int32_t)> callback);
  // Bound to the buy button.
  void Confirm();
  // Closes without buying (the cancel button, Escape).
  void Close();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
};

// A busy overlay on its own canvas that survives scene loads.
class ActivityIndicator final : public engine::Component {
  ENGINE_COMPONENT(ActivityIndicator)

  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::Transform> spinner;
  float fadeSeconds = 0.2f;

  static void Show(std::function<void()> callback = {});
  static void Hide();
  static ActivityIndicator* current() { return instance_.get(); }
  bool shown() const { return canvas && canvas->gameObject().activeSelf() && !loaded_; }
  // Tag 0: the show animation ended; tag 1: the hide animation ended.
  void OnAnimationEvent(int tag);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  bool loaded_ = true;
  bool eventSent_ = true;
  double since_ = 0;
  std::function<void()> showCallback_;
  static inline engine::Ref<ActivityIndicator> instance_;
};

// Offers to turn gems into the coins a purchase lacks, then buys again.
class ConverterScript final : public engine::Component {
  ENGINE_COMPONENT(ConverterScript)

  engine::Ref<engine::Text> coinsText;  // the missing coins

  int32_t jams = 0;
  std::function<void(bool)> callback;

  // Runs the buy; when it fails, offers the conversion and buys again after it.
  void Try(int32_t price, std::function<bool()> buy);
  void Open(int32_t coins, std::function<void(bool)> callback);
  // The yes button of the converter dialog.
  void Convert();
  // Gems for `missing` coins at `coinsPerGem`, rounded up.
  static int32_t GemsFor(int32_t missing, int32_t coinsPerGem);

  void Reflect(engine::Fields& f) override;

 private:
  engine::Ref<ModalPanel> panel_;
};

}  // namespace cragway
