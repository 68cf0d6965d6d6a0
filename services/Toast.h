#pragma once

// A short message at the bottom of the screen, over every scene: it fades
// in, stays a few seconds (real time, so a paused game does not keep it)
// and fades out. It may carry one button ("Open"). A new message replaces
// the one showing. Lives on its owner's object (NativeShare's), which is
// kept across scene loads.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace cragway {

class Toast final : public engine::Component {
  ENGINE_COMPONENT(Toast)

 public:
  // Seconds a message stays fully shown; longer with a button, so there
  // is time to press it.
  static constexpr double kShowSeconds = 3.0;
  static constexpr double kShowWithActionSeconds = 6.0;
  static constexpr double kFadeSeconds = 0.25;

  // Shows `message`; with `actionCaption` a button that runs `action`
  // (and hides the message).
  void Show(const std::string& message, const std::string& actionCaption = {}, std::function<void()> action = {});
  void Hide();

  bool showing() const;
  const std::string& message() const { return message_; }
  // The button, when the message has one (tests press it).
  engine::Button* actionButton() const;

  void Update() override;
  void OnDestroy() override;

 private:
  void Build();

  engine::Ref<engine::GameObject> root_;
  engine::Ref<engine::CanvasGroup> group_;
  engine::Ref<engine::Text> text_;
  engine::Ref<engine::Button> button_;
  engine::Ref<engine::Text> buttonText_;
  std::function<void()> action_;
  std::string message_;
  double shownAt_ = 0, until_ = 0;
  engine::Event<>::Id clickId_ = 0;
};

}  // namespace cragway
