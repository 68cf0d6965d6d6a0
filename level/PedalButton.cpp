#include "level/PedalButton.h"

#include "engine/ui/Image.h"

using namespace engine;

namespace cragway {

void PedalButton::Press() {
  if (pressed_) return;
  pressed_ = true;
  Tint();
  onDown.Invoke();
}

void PedalButton::Release() {
  if (!pressed_) return;
  pressed_ = false;
  Tint();
  onUp.Invoke();
}

void PedalButton::OnPointerDown(PointerEventData&) { Press(); }
void PedalButton::OnPointerUp(PointerEventData&) { Release(); }

void PedalButton::Tint() {
  if (auto* image = gameObject().GetComponent<Image>()) {
    image->color.a = pressed_ ? 0.95f : 0.6f;
  }
}

ENGINE_REGISTER_COMPONENT(PedalButton)

}  // namespace cragway
