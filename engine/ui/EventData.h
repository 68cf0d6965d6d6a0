// What the event system hands to handlers: the pointer's state (position,
// press, drag, what it is over) and navigation moves.
#pragma once

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class EventSystem;
class BaseRaycaster;
class Camera;

struct RaycastResult {
  Ref<GameObject> gameObject;
  BaseRaycaster* module = nullptr;
  float distance = 0;
  int depth = 0;  // drawing order within the canvas (higher is drawn later, on top)
  int sortingLayer = 0;
  int sortingOrder = 0;
  int index = 0;  // order in the ray caster's own results
  Vec2 screenPosition;
  Vec3 worldPosition;
  bool isValid() const { return gameObject.get() != nullptr && module != nullptr; }
};

class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
  virtual ~BaseEventData() = default;
  EventSystem* eventSystem;
  // A handler that consumed the event sets this.
  bool used = false;
  void Use() { used = true; }
  GameObject* selectedObject() const;
};

enum class MoveDirection { Left, Up, Right, Down, None };

class AxisEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;
  Vec2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  int pointerId = -1;  // -1 the mouse's left button, -2 right, -3 middle; touches by finger id
  InputButton button = InputButton::Left;
  Vec2 position;       // screen pixels, origin bottom left
  Vec2 delta;          // since the last frame
  Vec2 pressPosition;
  Vec2 scrollDelta;
  float clickTime = 0;  // unscaled time of the last click
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;

  Ref<GameObject> pointerEnter;    // the object the pointer is over (its handler object)
  Ref<GameObject> pointerPress;    // the object that took the press (its click handler)
  Ref<GameObject> lastPress;
  Ref<GameObject> rawPointerPress; // the object hit by the press, handler or not
  Ref<GameObject> pointerDrag;     // the object receiving drag events
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  std::vector<Ref<GameObject>> hovered;

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
  // The cameras of the ray casters that found the press and the current hit (null for overlays).
  Camera* pressEventCamera() const;
  Camera* enterEventCamera() const;
};

}  // namespace engine
