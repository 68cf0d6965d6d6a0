/*
 * Turns left clicks and submits into onClick, with a brief pressed look after a submit.
 */
#include "engine/ui/Button.h"

#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Button)

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  Press();
}

namespace {
Routine FinishSubmit(Ref<Button> button, float seconds) {
  co_await WaitForSecondsRealtime{seconds};
  // The button may be gone after the wait, hence the reference check.
  if (Button* b = button.get()) b->RefreshState();
}
}  // namespace

void Button::OnSubmit(BaseEventData&) {
  Press();
  // Checked again because onClick handlers may have disabled the button.
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  // Flash the pressed look, then back to the state it is in.
  DoStateTransition(SelectionState::Pressed, false);
  StartCoroutine(FinishSubmit(this, colors.fadeDuration));
}

}  // namespace engine
