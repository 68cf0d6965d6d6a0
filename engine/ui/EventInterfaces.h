// Handler interfaces. A component receives an event by implementing the
// interface beside Component:
//   class MyButton : public Component, public IPointerClickHandler { ... };
// The event system delivers an event to every enabled component of the target
// object that implements the handler (ExecuteEvents).
#pragma once

#include "engine/ui/EventData.h"

namespace engine {

class IEventSystemHandler {
 public:
  // Makes every handler type polymorphic, which the dynamic_cast in ExecuteEvents relies on.
  virtual ~IEventSystemHandler() = default;
};

// Entering reaches the object hit and its ancestors, stopping below an ancestor shared with the
// previous object.
class IPointerEnterHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
// Goes to the object that took the press, even when the pointer is released elsewhere.
class IPointerUpHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
// Follows OnPointerUp, and only if the release is over the same click handler that holds the
// press.
class IPointerClickHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
// Sent at press time, before any movement, to the object found through IDragHandler. A handler can
// clear useDragThreshold here.
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDrag(PointerEventData& e) = 0;
};
// Sent only after a drag has begun; a press that never passed the threshold gets none.
class IEndDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IScrollHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnScroll(PointerEventData& e) = 0;
};
// Implementing this also decides whether a press on the object or its children keeps the current
// selection.
class ISelectHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDeselect(BaseEventData& e) = 0;
};
// Sent to the selected object itself, without walking up to its ancestors.
class IMoveHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnMove(AxisEventData& e) = 0;
};
class ISubmitHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnSubmit(BaseEventData& e) = 0;
};
class ICancelHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnCancel(BaseEventData& e) = 0;
};

}  // namespace engine
