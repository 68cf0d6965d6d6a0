#pragma once

// A pedal of the ride interface: a touch or mouse area that reports being
// pressed and released (onDown / onUp). Its Image (when it has one) darkens
// while it is pressed by the pointer or shown held by a key (SetKeyHeld,
// which reports nothing: keys reach the ride on their own).

#include "engine/core/Component.h"
#include "engine/ui/Event.h"
#include "engine/ui/EventInterfaces.h"

namespace cragway {

class PedalButton final : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
  ENGINE_COMPONENT(PedalButton)

  engine::Event<> onDown;
  engine::Event<> onUp;

  // Pressed by the pointer or held by a key.
  bool pressed() const { return pointer_ || key_; }
  bool pointerPressed() const { return pointer_; }
  // Pointer press and release.
  void Press();
  void Release();
  // Shows the pedal held by a key (or no longer).
  void SetKeyHeld(bool held);

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnDisable() override;

 private:
  void Tint();
  bool pointer_ = false;
  bool key_ = false;
};

}  // namespace cragway
