#pragma once

// A pedal of the ride interface: a touch or mouse area that reports being
// pressed and released. Its Image (when it has one) darkens while pressed.
// Keys press and release it the same way (Press / Release).

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventInterfaces.h"

namespace cragway {

class PedalButton final : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
  ENGINE_COMPONENT(PedalButton)

  engine::Event<> onDown;
  engine::Event<> onUp;

  bool pressed() const { return pressed_; }
  void Press();
  void Release();

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnDisable() override { Release(); }

 private:
  void Tint();
  bool pressed_ = false;
};

}  // namespace cragway
