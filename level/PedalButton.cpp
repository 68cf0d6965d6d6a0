/*
 * Tracks the pointer and the key as two separate flags: the events follow the pointer alone, the
 * tint follows either.
 */
#include "level/PedalButton.h"

#include "engine/ui/Image.h"

using namespace engine;

namespace cragway {

void PedalButton::Press() {
  if (pointer_) return;
  pointer_ = true;
  Tint();
  onDown.Invoke();
}

void PedalButton::Release() {
  if (!pointer_) return;
  pointer_ = false;
  Tint();
  onUp.Invoke();
}

void PedalButton::SetKeyHeld(bool held) {
  if (key_ == held) return;
  key_ = held;
  Tint();
}

void PedalButton::OnPointerDown(PointerEventData&) { Press(); }
void PedalButton::OnPointerUp(PointerEventData&) { Release(); }

// A pedal disabled while pressed gets no later pointer release, so onUp is raised here and
// listeners don't keep it held.
void PedalButton::OnDisable() {
  Release();
  SetKeyHeld(false);
}

void PedalButton::Tint() {
  if (auto* image = gameObject().GetComponent<Image>()) {
    image->color.a = pressed() ? 0.95f : 0.6f;
  }
}

ENGINE_REGISTER_COMPONENT(PedalButton)

}  // namespace cragway
