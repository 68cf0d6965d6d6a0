// Button: runs onClick when clicked (pointer click with the left button, or
// submit while selected) and it is interactable.
#pragma once

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button final : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  ENGINE_COMPONENT(Button)

  Event<> onClick;

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;

 private:
  void Press();
};

}  // namespace engine
