#pragma once

// The one dialog of a scene: a pop-up with an optional embedded content
// element, a title, message lines and up to three buttons (yes with a price
// tag, no, close with a countdown). Callers chain dialogs through the
// dismissal callback, which runs once the hide animation has ended; one
// pop-up is shown at a time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Price.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace cragway {

class ModalPanel;

// The price on a yes button: gems or coins, shown alternatively.
class PriceTag final : public engine::Component {
  ENGINE_COMPONENT(PriceTag)

  engine::Ref<engine::GameObject> gemsTag;
  engine::Ref<engine::Text> gemsText;
  engine::Ref<engine::GameObject> coinsTag;
  engine::Ref<engine::Text> coinsText;

  void SetPrice(const std::optional<Price>& price);
  void Reflect(engine::Fields& f) override;
};

// The close button with a countdown ring: disabled until the delay is over,
// then the X pops in with a back ease-out.
class CloseButtonTimer final : public engine::Component {
  ENGINE_COMPONENT(CloseButtonTimer)

  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> timerText;
  engine::Ref<engine::Transform> imageX;
  engine::Ref<engine::Transform> circleA;
  engine::Ref<engine::Transform> circleB;
  engine::Ref<engine::GameObject> mask;

  float delayTime = 0;
  float time = 0;  // seconds left
  bool animate = false;
  float step = 0.0016666667f;  // real-time pause between frames of the pop-in
  float scale = 0;             // pop-in progress 0..1

  void SetupTimer(float delay);
  void StartTimer() { animate = delayTime > 0; }
  // The standard back ease with overshoot 1.70158.
  static float BackEaseIn(float t, float b, float c, float d);

  void Reflect(engine::Fields& f) override;
  void Update() override;

 private:
  void UpdateRing();
  void EndCountdown();
  void PopIn();
  bool popping_ = false;
  double nextPopStep_ = 0;
};

// Relay on the animated pop-up object: plays its show and hide scaling and
// tells the panel when each ends.
class ModalNestedPanel final : public engine::Component {
  ENGINE_COMPONENT(ModalNestedPanel)

  engine::Ref<ModalPanel> modalPanel;
  float duration = 0.15f;  // unscaled seconds of each animation

  void PlayHide();
  bool animating() const { return state_ != State::Idle; }

  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
  void Update() override;

 private:
  enum class State { Idle, Showing, Hiding };
  void Apply(float scale);
  State state_ = State::Idle;
  double start_ = 0;
};

class ModalPanel final : public engine::Component {
  ENGINE_COMPONENT(ModalPanel)

  using Action = std::function<void(ModalPanel&)>;
  using CustomAction = std::function<void(ModalPanel&, int)>;

  engine::Ref<engine::GameObject> panelGameObject;
  engine::Ref<engine::RectTransform> popUpTransform;
  engine::Ref<engine::RectTransform> textsTransform;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::RectTransform> messagesLayout;
  int titleFontSize = 36;
  int messageFontSize = 26;
  int textsHeightLimit = 300;
  engine::Ref<engine::Button> yesButton;
  engine::Ref<PriceTag> priceTag;
  engine::Ref<engine::Button> noButton;
  engine::Ref<engine::Button> closeButton;
  engine::Ref<CloseButtonTimer> closeButtonTimer;

  struct Options {
    engine::RectTransform* content = nullptr;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::vector<std::optional<std::string>> lines;
    Action yes;
    std::optional<Price> price;
    Action no;
    Action close;
    float closeDelay = 0;
    CustomAction custom;
  };

  // The panel of the loaded scenes; null (with an error logged) when there is none.
  static ModalPanel* instance();
  // The nearest panel among the object's ancestors (itself included).
  static ModalPanel* getCurrent(engine::GameObject* go);

  ModalPanel& Show(Options options);
  void Dismiss(std::function<void()> callback = {});
  void OnShowAnimationEnd();
  void OnHideAnimationEnd();
  // Called by the relay once the hide animation ended: hides the pop-up, then runs the callback.
  void HideAfterAnimation();
  void OnCustomAction(int value);
  bool visible() const;
  engine::RectTransform* content() const { return contentTransform_.get(); }
  // Font sizes in force after the last fitting.
  int fittedTitleSize() const { return fittedTitleSize_; }

  void Reflect(engine::Fields& f) override;
  void OnDestroy() override;

 private:
  void Fit(bool anyText);
  static void Bind(engine::Button* b, Action action, ModalPanel& panel);

  engine::Ref<engine::RectTransform> contentTransform_;
  CustomAction customAction_;
  std::function<void()> dismissCallback_;
  int fittedTitleSize_ = 0;
  std::optional<engine::Vec2> yesPlace_;  // where the layout put the yes button
  static inline engine::Ref<ModalPanel> instance_;
};

}  // namespace cragway
